// Session receive and send over TLS or the plain socket.
#include "services/framework/session_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

using namespace zv::svc;
using namespace zv::tls;

namespace zv::svc {

// Each call goes through TLS when it is given an SSLConnection and otherwise straight to the
// socket. A receive, wait or send on the plain socket that a signal interrupts is started again,
// so EINTR never reaches the caller as SOCKET_ERROR.
int Session_Recv(SSLConnection* ssl, int socket, char* buffer, int size, int flags) {
  if (ssl) return SSL_Receive(ssl, socket, buffer, size);
  if (size <= 0) return 0;
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, static_cast<size_t>(size), flags);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return SOCKET_ERROR;
  }
}

int Session_WaitInput(SSLConnection* ssl, int socket, int timeoutMs) {
  // Input that TLS has already taken off the socket no longer makes poll report it readable, so
  // the buffer is asked first.
  if (ssl && SSL_HasBufferedInput(ssl)) return 1;
  pollfd waiting{socket, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&waiting, 1, timeoutMs);
    if (ready >= 0) return ready > 0 ? 1 : 0;
    if (errno != EINTR) return SOCKET_ERROR;
  }
}

int Session_Send(SSLConnection* ssl, int socket, const char* data, int length, int flags) {
  if (ssl) {
    const int sent = SSL_Send(ssl, socket, data, length);
    return sent > 0 || length <= 0 ? sent : SOCKET_ERROR;
  }
  int total = 0;
  while (total < length) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process.
    const ssize_t n = ::send(socket, data + total, static_cast<size_t>(length - total), flags | MSG_NOSIGNAL);
    if (n > 0) {
      total += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return SOCKET_ERROR;
  }
  return total;
}

}  // namespace zv::svc
