// One accepted connection of the web console, plain or TLS: reads and
// writes with deadlines, so a client that stops sending or reading never
// holds a thread for longer than the console's time-outs.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace zv::consoleweb {

using Clock = std::chrono::steady_clock;

class HttpConnection {
 public:
  // Takes the socket; with tls the connection speaks TLS once handshaken.
  HttpConnection(int socket, SSL_CTX* tls);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  bool secure() const { return tls_ != nullptr; }
  // The TLS handshake (true at once for a plain connection).
  bool handshake(Clock::time_point deadline);

  enum class Read { Data, Closed, TimedOut, Failed };
  // Appends what arrives (at least one byte) to buffer.
  Read read(std::string& buffer, Clock::time_point deadline);
  bool write(std::string_view data, Clock::time_point deadline);

  // The connection is done: close_notify for TLS, then FIN, so the peer
  // sees the end at once (the socket itself closes with the object).
  void finish();
  // From another thread: ends every wait for a request on the connection.
  // A response being made is still written (within its write deadline), so
  // the reply to the request that closed a tool's window reaches its client.
  void shutdown();

 private:
  bool waitFor(short events, Clock::time_point deadline);

  int socket_;
  SSL_CTX* tls_;
  SSL* ssl_ = nullptr;
  bool finished_ = false;
};

}  // namespace zv::consoleweb
