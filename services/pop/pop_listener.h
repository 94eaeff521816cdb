// The POP3 listener: the command listener (when "Remote Notification Mode"
// is set), the sockets of the main and alternate ports on "(All)" or each
// address of "Inbound Server Bindings", and one accept thread per socket
// that starts a session thread per connection. A TLS port whose certificate
// cannot be had stays closed rather than serving plain text.
#pragma once

#include <atomic>

// Set by the stop routine; the accept threads test it before each accept.
extern std::atomic<int> ListenerStop;

// Binds, starts the accept threads and returns.
void StartPOP3Listener();
// Wakes the accept threads so they see the stop flag.
void ShutdownPOP3Listeners();
