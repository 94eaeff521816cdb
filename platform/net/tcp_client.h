// The one outbound TCP connection of the suite's clients (mail submission,
// dictionary downloads, POP retrieval, remote administration). A host name
// is resolved through the platform resolver, so ZELVANE_RESOLV_CONF decides
// where the query goes; an IPv6 literal is taken as it is. The connect, each
// send and each receive end at a deadline the caller gives; the socket stays
// non-blocking throughout and is closed once, when the client is closed,
// reconnected or destroyed.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/net/file_descriptor.h"
#include "platform/net/socket_waits.h"

namespace zv::net {

// Why the last connect failed.
enum class ConnectFailure {
  None,
  HostNotFound,  // the resolver has no address for the name
  NoSocket,      // no socket could be made (error() holds errno)
  Refused,       // the connect failed or its deadline passed (error() holds errno, ETIMEDOUT for the deadline)
};

class TcpClient {
 public:
  TcpClient() = default;
  TcpClient(TcpClient&&) noexcept = default;
  TcpClient& operator=(TcpClient&&) noexcept = default;

  // Closes any earlier connection, then connects to host:port before the
  // deadline. False with failure() and error() telling why.
  bool connect(std::string_view host, uint16_t port, Deadline deadline);

  // Sends all of bytes; false when the peer is gone, on error, or when the
  // deadline passes first (error() is ETIMEDOUT then).
  bool sendAll(std::string_view bytes, Deadline deadline);
  // One attempt that never waits (a farewell on a connection given up on);
  // the bytes sent, -1 on error.
  ssize_t sendNow(std::string_view bytes);

  // Up to size bytes as soon as some arrive: their count, 0 when the peer has
  // closed, -1 on error or when the deadline passes first (error() and errno
  // are EAGAIN then, as a socket receive time-out reports).
  ssize_t receive(char* buffer, size_t size, Deadline deadline);

  void close() { socket_.reset(); }
  bool connected() const { return socket_.valid(); }
  int fd() const { return socket_.get(); }

  ConnectFailure failure() const { return failure_; }
  int error() const { return error_; }
  // The last connect, send or receive ended at its deadline.
  bool timedOut() const { return error_ == EAGAIN || error_ == ETIMEDOUT; }

  // The numeric addresses of the two ends, "" when not connected.
  std::string peerAddress() const;
  std::string localAddress() const;

 private:
  FileDescriptor socket_;
  ConnectFailure failure_ = ConnectFailure::None;
  int error_ = 0;
};

}  // namespace zv::net
