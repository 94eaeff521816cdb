/*
 * Opens a TCP connection and moves bytes over it under the caller's deadlines. sendAll and receive
 * try the socket call first and turn to WaitReady only when it would block, so a passed deadline
 * does not stop work the kernel can do at once. They need an earlier successful connect, and they
 * share error_ with it, each clearing it on entry; sendNow leaves it as it was.
 */
#include "platform/net/tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <cstring>

#include "platform/resolver.h"

namespace zv::net {
namespace {

// The socket address of host:port: an IPv6 literal as it is, anything else
// through the resolver.
bool addressOf(std::string_view host, uint16_t port, sockaddr_storage& address, socklen_t& length) {
  std::memset(&address, 0, sizeof address);
  const std::string name(host);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  // inet_pton stops at the first NUL, so "::1" followed by NUL and more text would pass as "::1";
  // such a name goes to the resolver instead.
  if (name.find('\0') == std::string::npos && inet_pton(AF_INET6, name.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
    return true;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (!lookUpIPv4(host, &v4->sin_addr)) return false;
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  length = sizeof *v4;
  return true;
}

// Gives "" for a family other than IPv4 and IPv6.
std::string numericAddress(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  return text;
}

}  // namespace

bool TcpClient::connect(std::string_view host, uint16_t port, Deadline deadline) {
  // The old connection goes before the lookup, so after a failed connect the client holds no
  // socket.
  socket_.reset();
  failure_ = ConnectFailure::None;
  error_ = 0;
  sockaddr_storage address{};
  socklen_t length = 0;
  if (!addressOf(host, port, address, length)) {
    failure_ = ConnectFailure::HostNotFound;
    return false;
  }
  FileDescriptor fd(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    error_ = errno;
    failure_ = ConnectFailure::NoSocket;
    return false;
  }
  int rc;
  do rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length);
  while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    int error = errno;
    if (error == EINPROGRESS) {
      // Stands if WaitReady gives up. A failed connect also makes the socket ready, so SO_ERROR
      // then replaces it with the real outcome, 0 meaning connected.
      error = ETIMEDOUT;
      if (WaitReady(fd.get(), POLLOUT, deadline)) {
        socklen_t size = sizeof error;
        if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) < 0) error = errno;
      }
    }
    if (error != 0) {
      error_ = error;
      failure_ = ConnectFailure::Refused;
      return false;
    }
  }
  socket_ = std::move(fd);
  return true;
}

// After a false return part of the bytes may already have gone out, and the count is not reported.
// Empty input succeeds without a send.
bool TcpClient::sendAll(std::string_view bytes, Deadline deadline) {
  error_ = 0;
  if (!socket_) {
    error_ = ENOTCONN;
    return false;
  }
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL a closed peer would raise SIGPIPE, which by default ends the process,
    // instead of giving EPIPE.
    const ssize_t n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // A send may take only part: of 10 bytes with 4 taken, the next turn offers the other 6.
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitReady(socket_.get(), POLLOUT, deadline)) continue;
      error_ = ETIMEDOUT;
      return false;
    }
    error_ = n < 0 ? errno : EPIPE;
    return false;
  }
  return true;
}

// May send fewer bytes than given; the rest is not retried.
ssize_t TcpClient::sendNow(std::string_view bytes) {
  if (!socket_) return -1;
  ssize_t n;
  do n = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t TcpClient::receive(char* buffer, size_t size, Deadline deadline) {
  error_ = 0;
  if (!socket_) {
    error_ = errno = ENOTCONN;
    return -1;
  }
  for (;;) {
    const ssize_t n = ::recv(socket_.get(), buffer, size, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = errno;
      return -1;
    }
    if (!WaitReady(socket_.get(), POLLIN, deadline)) {
      error_ = errno = EAGAIN;
      return -1;
    }
  }
}

std::string TcpClient::peerAddress() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!socket_ || getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return numericAddress(address);
}

std::string TcpClient::localAddress() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!socket_ || getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return numericAddress(address);
}

}  // namespace zv::net
