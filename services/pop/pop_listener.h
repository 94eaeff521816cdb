// The POP3 listener: the command listener (when "Remote Notification Mode"
// is set), then the main and alternate ports on "(All)" or each address of
// "Inbound Server Bindings" on the framework's listener, which starts a
// session thread per connection. A TLS port whose certificate cannot be had
// stays closed rather than serving plain text.
#pragma once

namespace zv::svc {
class ServiceListener;
}  // namespace zv::svc

namespace zv::pop {

zv::svc::ServiceListener& POP3Listener();

// Binds, starts the accept threads and returns.
void StartPOP3Listener();
// Sets the stop flag and wakes the accept threads.
void ShutdownPOP3Listeners();

}  // namespace zv::pop
