// The IMAP listener: the main port (and the alternate port when it is
// enabled) on every address or on each address of "Inbound Server Bindings",
// on the framework's listener, which starts one connection thread per
// accepted client. A TLS port whose certificate cannot be found stays closed.
#pragma once

namespace zv::svc {
class ServiceListener;
}  // namespace zv::svc

namespace zv::imap {

zv::svc::ServiceListener& IMAPListener();

// Binds the ports, starts the accept threads and returns.
void StartListener();
// Sets the stop flag and wakes every accept thread.
void ShutdownListeners();

}  // namespace zv::imap
