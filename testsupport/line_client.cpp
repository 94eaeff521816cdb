// The loopback line client of the tests.
#include "testsupport/line_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in addressOf(int port, const char* address) {
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address, &target.sin_addr) != 1) target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return target;
}

int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// A blocking connect bounded by the time-out: non-blocking connect, then
// wait for the socket to become writable.
bool connectWithin(int fd, const sockaddr_in& target, int timeoutMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
  if (!ok && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    ok = ::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  ::fcntl(fd, F_SETFL, flags);
  return ok;
}

}  // namespace

struct LineClient::State {
  int socket = -1;
  SSL_CTX* context = nullptr;
  SSL* tls = nullptr;
  std::string buffer;
  size_t start = 0;  // where the unread part of buffer begins

  // Reads one more piece into buffer; false on time-out or close.
  bool fill(Clock::time_point deadline) {
    if (socket < 0) return false;
    if (start > 65536 || start == buffer.size()) {
      buffer.erase(0, start);
      start = 0;
    }
    if (!(tls && SSL_pending(tls) > 0)) {
      const int left = millisecondsLeft(deadline);
      if (left <= 0) return false;
      pollfd p{socket, POLLIN, 0};
      if (::poll(&p, 1, left) <= 0) return false;
    }
    char chunk[65536];
    const int n = tls ? SSL_read(tls, chunk, sizeof chunk) : static_cast<int>(::recv(socket, chunk, sizeof chunk, 0));
    if (n <= 0) {
      if (tls) {
        const int error = SSL_get_error(tls, n);
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ) return true;
      }
      return false;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  }

  std::string take(size_t end) {
    std::string piece = buffer.substr(start, end - start);
    start = end;
    return piece;
  }
};

LineClient::LineClient() : state_(std::make_unique<State>()) {}
LineClient::~LineClient() { close(); }

bool LineClient::connect(int port, bool tls, const char* address, int timeoutMs) {
  close();
  state_->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (state_->socket < 0 || !connectWithin(state_->socket, addressOf(port, address), timeoutMs)) {
    close();
    return false;
  }
  if (!tls) return true;
  state_->context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(state_->context, SSL_VERIFY_NONE, nullptr);
  state_->tls = SSL_new(state_->context);
  SSL_set_fd(state_->tls, state_->socket);
  // The handshake blocks; a server that never answers must not hang the test.
  timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(state_->socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (SSL_connect(state_->tls) != 1) {
    ERR_clear_error();
    close();
    return false;
  }
  return true;
}

bool LineClient::connected() const { return state_->socket >= 0; }

bool LineClient::send(std::string_view data) {
  if (state_->socket < 0) return false;
  if (state_->tls)
    return SSL_write(state_->tls, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(state_->socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string LineClient::readLine(int timeoutMs) { return readUntil("\n", timeoutMs); }

std::string LineClient::readUntil(std::string_view terminator, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Unread bytes already searched; only the new ones (and a terminator split
  // across two pieces) are searched again.
  size_t searched = 0;
  const size_t overlap = terminator.size() > 1 ? terminator.size() - 1 : 0;
  for (;;) {
    const size_t at = state_->buffer.find(terminator, state_->start + searched);
    if (at != std::string::npos) return state_->take(at + terminator.size());
    const size_t unread = state_->buffer.size() - state_->start;
    searched = unread > overlap ? unread - overlap : 0;
    if (!state_->fill(deadline)) return "";
  }
}

std::string LineClient::readAll(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (state_->fill(deadline)) {
  }
  return state_->take(state_->buffer.size());
}

bool LineClient::closedWithin(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (state_->socket >= 0 && Clock::now() < deadline) {
    pollfd p{state_->socket, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char chunk[8192];
    const int n = state_->tls ? SSL_read(state_->tls, chunk, sizeof chunk)
                              : static_cast<int>(::recv(state_->socket, chunk, sizeof chunk, 0));
    if (n <= 0) {
      if (state_->tls && SSL_get_error(state_->tls, n) == SSL_ERROR_WANT_READ) continue;
      ERR_clear_error();
      return true;
    }
    state_->buffer.append(chunk, static_cast<size_t>(n));
  }
  return false;
}

void LineClient::close() {
  if (state_->tls) SSL_free(state_->tls);
  if (state_->context) SSL_CTX_free(state_->context);
  if (state_->socket >= 0) ::close(state_->socket);
  state_->tls = nullptr;
  state_->context = nullptr;
  state_->socket = -1;
  state_->buffer.clear();
  state_->start = 0;
}

}  // namespace testsupport
