// Waiting on a descriptor until a deadline (monotonic clock), for the
// clients that talk to other servers.
#pragma once

#include <chrono>

namespace zv::net {

using Deadline = std::chrono::steady_clock::time_point;

// A deadline that never passes.
inline constexpr Deadline kNoDeadline = Deadline::max();

inline Deadline DeadlineAfter(std::chrono::milliseconds limit) { return std::chrono::steady_clock::now() + limit; }

// Milliseconds until the deadline, 0 once it has passed (at most INT_MAX).
int MillisecondsLeft(Deadline deadline);
// True when fd is ready for events (POLLIN, POLLOUT) before the deadline;
// a hang-up or error on fd counts as ready, so the next call reports it.
bool WaitReady(int fd, short events, Deadline deadline);

}  // namespace zv::net
