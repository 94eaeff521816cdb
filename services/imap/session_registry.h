// The running connection threads of the process: ActiveSessions (the count
// the session limit compares) and the sockets of the live sessions, so that
// the stop routine can end every session before it frees the libraries the
// sessions call into.
#pragma once

#include <cstdint>

int32_t ActiveSessionCount();

// A connection thread that passed the session limit.
void SessionRegistry_Enter(int socket);
// At the very end of the connection thread.
void SessionRegistry_Leave(int socket);

// Shuts every live session's socket down, so each thread's next receive
// sees the connection gone.
void SessionRegistry_ShutdownAll();
// Waits until no session runs; false when timeoutMs passed first.
bool SessionRegistry_WaitUntilEmpty(int timeoutMs);
