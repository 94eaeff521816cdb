// Deadlines over a socket: poll until the deadline, then one non-blocking
// read or write. TLS runs over the same non-blocking socket; a record that
// has arrived in part makes OpenSSL ask to wait again, which the same
// deadline bounds.
#include "platform/console-web/http_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace zv::consoleweb {

// Runs a plain or TLS conversation over a non-blocking socket, with each operation bounded by a
// deadline. Reads, writes and the handshake share one pattern: try the operation, and if the
// socket is not ready, let waitFor poll for the needed direction and try again. With TLS the
// handshake comes before any data. If the TLS object cannot be made, handshake() fails, and
// secure() still reports TLS.
HttpConnection::HttpConnection(int socket, SSL_CTX* tls) : socket_(socket), tls_(tls) {
  int flags = fcntl(socket_, F_GETFL, 0);
  if (flags >= 0) fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
  if (tls_) {
    ssl_ = SSL_new(tls_);
    if (ssl_) {
      SSL_set_fd(ssl_, socket_);
      SSL_set_accept_state(ssl_);
    }
  }
}

HttpConnection::~HttpConnection() {
  // finish() still uses the TLS object, so it runs before SSL_free. Freeing that object does not
  // close a descriptor set with SSL_set_fd, so the socket is closed separately.
  finish();
  if (ssl_) SSL_free(ssl_);
  ::close(socket_);
}

void HttpConnection::finish() {
  if (finished_) return;
  finished_ = true;
  // A close_notify when the peer still listens; never waits for its reply.
  if (ssl_ && SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
  // OpenSSL's error queue belongs to the thread. An entry left here could make SSL_get_error
  // misjudge a later call for another connection on the same thread.
  ERR_clear_error();
  ::shutdown(socket_, SHUT_RDWR);
}

// Closing only the receiving side wakes a waiting reader with end of stream and leaves sending
// open. The TLS object is not touched, since another thread may be using it.
void HttpConnection::shutdown() { ::shutdown(socket_, SHUT_RD); }

bool HttpConnection::waitFor(short events, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so that a wait that ends finds the deadline passed.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // One poll lasts at most 60000 ms, which also keeps the value within int. With 90 seconds left
    // it polls for 60, then for the remaining 30.
    pollfd p{socket_, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(left > 60000 ? 60000 : left));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n > 0) return true;  // ready, or an error or hang-up the next call reports
  }
}

bool HttpConnection::handshake(Clock::time_point deadline) {
  if (!tls_) return true;
  // TLS was asked for but its object could not be made; failing here avoids carrying on in plain
  // text.
  if (!ssl_) return false;
  for (;;) {
    int rc = SSL_accept(ssl_);
    if (rc == 1) return true;
    int error = SSL_get_error(ssl_, rc);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ) {
      if (!waitFor(POLLIN, deadline)) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!waitFor(POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
}

HttpConnection::Read HttpConnection::read(std::string& buffer, Clock::time_point deadline) {
  char chunk[16384];
  for (;;) {
    if (ssl_) {
      // Reading comes before polling because OpenSSL may already hold decrypted bytes, which poll
      // on the socket would not show.
      int n = SSL_read(ssl_, chunk, sizeof chunk);
      if (n > 0) {
        buffer.append(chunk, static_cast<size_t>(n));
        return Read::Data;
      }
      int error = SSL_get_error(ssl_, n);
      ERR_clear_error();
      if (error == SSL_ERROR_ZERO_RETURN) return Read::Closed;
      // A TLS read may need to write first, for instance during a key update, so the direction to
      // poll follows OpenSSL's answer and not the caller's operation.
      short wanted = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
      if (!wanted) return error == SSL_ERROR_SYSCALL && n == 0 ? Read::Closed : Read::Failed;
      // waitFor returns false both for a passed deadline and for a failed poll; the clock tells
      // them apart.
      if (!waitFor(wanted, deadline)) return Clock::now() >= deadline ? Read::TimedOut : Read::Failed;
      continue;
    }
    ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer.append(chunk, static_cast<size_t>(n));
      return Read::Data;
    }
    if (n == 0) return Read::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Read::Failed;
    if (!waitFor(POLLIN, deadline)) return Clock::now() >= deadline ? Read::TimedOut : Read::Failed;
  }
}

bool HttpConnection::write(std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    // At most 1 MiB goes into one call, so the length fits the int that SSL_write takes. The
    // deadline covers the whole of data, not each part.
    size_t part = data.size() > (1u << 20) ? (1u << 20) : data.size();
    if (ssl_) {
      int n = SSL_write(ssl_, data.data(), static_cast<int>(part));
      if (n > 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      int error = SSL_get_error(ssl_, n);
      ERR_clear_error();
      short wanted = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
      if (!wanted || !waitFor(wanted, deadline)) return false;
      // data has not moved, so the retry passes the same pointer and length, as OpenSSL requires
      // after an unfinished write.
      continue;
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE would
    // end the process.
    ssize_t n = ::send(socket_, data.data(), part, MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace zv::consoleweb
