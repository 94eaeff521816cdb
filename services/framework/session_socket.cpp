// Session socket settings.
#include "services/framework/session_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace zv::svc {

namespace {

// Sets and reads options of a session's socket and tells, without blocking, whether its client has
// gone. Both timeouts share one conversion from milliseconds.
bool setTimeout(int socket, int option, uint64_t milliseconds) {
  // 1500 ms becomes 1 s and 500000 microseconds; 0 gives a zero timeval, which these options take
  // as no time limit.
  timeval timeout{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
  return ::setsockopt(socket, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

}  // namespace

bool SessionLocalAddress(int socket, char* address, size_t size, int* port) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  ::inet_ntop(AF_INET, &local.sin_addr, address, static_cast<socklen_t>(size));
  if (port) *port = ntohs(local.sin_port);
  return true;
}

bool SetSessionReceiveTimeout(int socket, uint64_t milliseconds) { return setTimeout(socket, SO_RCVTIMEO, milliseconds); }

bool SetSessionSendTimeout(int socket, uint64_t milliseconds) { return setTimeout(socket, SO_SNDTIMEO, milliseconds); }

void SetSessionNoDelay(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void SetSessionCork(int socket, bool corked) {
  const int value = corked ? 1 : 0;
  ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void AcknowledgeSessionData(int socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

int SessionSendBufferSize(int socket) {
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, &length) != 0) return 0;
  return size;
}

bool SessionPeerGone(int socket, bool tls) {
  if (socket < 0) return true;
  // POLLRDHUP tells that the peer closed its sending side; POLLIN alone would look the same for
  // waiting data and for the end of the stream.
  pollfd watched{socket, POLLIN | POLLRDHUP, 0};
  int ready;
  do ready = ::poll(&watched, 1, 0);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  if (watched.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
  if (!(watched.revents & POLLRDHUP)) return false;
  if (tls) return true;
  // Commands sent before the close are still to be answered.
  char byte;
  ssize_t waiting;
  // Peeking leaves the byte for the session's next receive. A result of 1 means a command still
  // waits, so the client does not count as gone; 0 means only the end of the stream is left.
  do waiting = ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  while (waiting < 0 && errno == EINTR);
  return waiting == 0 || (waiting < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

void CloseSessionSocket(int socket) { ::close(socket); }

// Unlike close, this keeps the descriptor number taken until the session itself closes it.
void ShutdownSessionSocket(int socket) { ::shutdown(socket, SHUT_RDWR); }

}  // namespace zv::svc
