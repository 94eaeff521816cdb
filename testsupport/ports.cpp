// Loopback ports for the tests, reserved across test processes.
#include "testsupport/ports.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <set>

namespace testsupport {

namespace {

// How many ports the tests may use at once, all processes together.
constexpr int kSpan = 8000;
// Shared by every test process on the machine, whatever its working folder.
constexpr const char* kReservationFile = "/tmp/zelvane-test-ports.lock";

std::mutex g_lock;
int g_reservations = -1;   // the reservation file, kept open for the process's life
std::set<int> g_handedOut;  // this process's ports (its own locks do not stop it)
unsigned g_next = 0;

sockaddr_in addressOf(int port, in_addr_t address) {
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  target.sin_addr.s_addr = address;
  return target;
}

// The ports handed out: below the ephemeral range, or above it when there
// is no room below.
void portRange(int& first, int& last) {
  int low = 32768, high = 60999;
  std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
  if (!(range >> low >> high) || low < 1 || high > 65535 || low > high) {
    low = 32768;
    high = 60999;
  }
  if (low - kSpan >= 10000) {
    first = low - kSpan;
    last = low - 1;
  } else {
    first = high + 1;
    last = high + kSpan < 65535 ? high + kSpan : 65535;
  }
}

int openReservations() {
  int fd = ::open(kReservationFile, O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(kReservationFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // Test programs of other users share it too.
    if (fd >= 0) ::fchmod(fd, 0666);
  }
  return fd;
}

// A write lock on the port's byte; false when another process holds it.
bool reserve(int port) {
  if (g_reservations < 0) return true;  // no shared file: the bind check alone
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = port;
  lock.l_len = 1;
  return ::fcntl(g_reservations, F_SETLK, &lock) == 0;
}

void unreserve(int port) {
  if (g_reservations < 0) return;
  struct flock lock = {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = port;
  lock.l_len = 1;
  ::fcntl(g_reservations, F_SETLK, &lock);
}

// Nobody has the port on any address now. Without SO_REUSEADDR this also
// refuses a port with connections still in TIME_WAIT, which a service
// binding without that option could not take either.
bool bindable(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const sockaddr_in any = addressOf(port, htonl(INADDR_ANY));
  const bool ok = ::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
  ::close(s);
  return ok;
}

// The kernel's choice, when the range is used up or cannot be had.
int portFromTheKernel() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = addressOf(0, htonl(INADDR_LOOPBACK));
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

}  // namespace

int FreePort() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_reservations < 0) g_reservations = openReservations();
  int first = 0, last = 0;
  portRange(first, last);
  const unsigned count = static_cast<unsigned>(last - first + 1);
  // Processes start their search at different places, so that they seldom
  // meet on the same locks.
  if (g_next == 0) g_next = static_cast<unsigned>(::getpid()) * 7919u;
  for (unsigned tried = 0; tried < count; ++tried) {
    const int port = first + static_cast<int>(g_next++ % count);
    if (g_handedOut.count(port) || !reserve(port)) continue;
    if (!bindable(port)) {
      unreserve(port);
      continue;
    }
    g_handedOut.insert(port);
    return port;
  }
  return portFromTheKernel();
}

bool PortAccepts(int port, const char* address) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target = addressOf(port, htonl(INADDR_LOOPBACK));
  if (::inet_pton(AF_INET, address, &target.sin_addr) != 1) target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
  ::close(s);
  return ok;
}

}  // namespace testsupport
