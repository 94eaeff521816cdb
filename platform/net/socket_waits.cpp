/*
 * Turns an absolute deadline into poll time-outs, so callers can share one deadline across several
 * waits.
 */
#include "platform/net/socket_waits.h"

#include <poll.h>

#include <cerrno>
#include <climits>

namespace zv::net {

int MillisecondsLeft(Deadline deadline) {
  const auto now = std::chrono::steady_clock::now();
  if (deadline <= now) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
  return left < INT_MAX ? static_cast<int>(left) : INT_MAX;
}

// The time left is worked out afresh each turn, so signals that interrupt poll cannot lengthen the
// wait.
bool WaitReady(int fd, short events, Deadline deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace zv::net
