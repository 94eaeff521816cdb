// Waiting on a socket until a deadline, for the clients that talk to other
// servers (remote administration, dictionary downloads, mail submission).
#pragma once

#include <chrono>

namespace zv::net {

using Deadline = std::chrono::steady_clock::time_point;

// Milliseconds until the deadline, 0 once it has passed.
int MillisecondsLeft(Deadline deadline);
// True when fd is ready for events (POLLIN, POLLOUT) before the deadline.
bool WaitReady(int fd, short events, Deadline deadline);

}  // namespace zv::net
