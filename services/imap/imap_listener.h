// The IMAP listener: binds the main port (and the alternate port when it is
// enabled) on every address or on each address of "Inbound Server Bindings",
// and runs one accept thread per bound socket, which starts one connection
// thread per accepted client. A TLS port whose certificate cannot be found
// stays closed.
#pragma once

#include <atomic>

// Set by the stop routine; the accept loops end on it.
extern std::atomic<int> ListenerStop;

// Binds the sockets, starts the accept threads and returns.
void StartListener();
// Wakes every accept thread blocked in accept, so it sees ListenerStop.
void ShutdownListeners();
