// The web console's HTTP/1.1 server: one listening socket (an IPv4 or IPv6
// address, port 0 = any free port), a thread per connection up to a bound,
// persistent connections that end after an idle time, and TLS when given a
// context. Requests are read within the limits of http_message.h and handed
// to one handler; a request that breaks them is answered with its 4xx and
// the connection is closed.
//
// A connection waits (in its TLS handshake, for a request or for the rest of
// its headers) or is busy (its request being answered). Clients that never
// send a whole request cannot hold every slot: the headers have a deadline,
// and a new connection over the bound of its address, or over the total
// bound, takes the place of the connection that has waited longest (of its
// own address, else of the address holding the most). Only when every
// connection in the way is busy is it answered 503.
//
// Starting a server ignores SIGPIPE when the process left it at its default:
// a peer that goes away must not end the console.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/console-web/http_connection.h"
#include "platform/console-web/http_message.h"

namespace zv::consoleweb {

struct ServerOptions {
  std::string bindAddress = "127.0.0.1";  // a numeric address
  int port = 0;
  std::shared_ptr<SSL_CTX> tls;  // null: plain HTTP
  HttpLimits limits;
  int idleTimeoutMs = 30000;     // between requests of a connection
  int headerTimeoutMs = 10000;   // the TLS handshake, and a request's headers from its first byte
  int requestTimeoutMs = 30000;  // a request begun must arrive whole within this
  int writeTimeoutMs = 30000;
  int maxConnections = 32;
  int maxConnectionsPerAddress = 16;
};

struct Peer {
  std::string address;  // numeric
  bool secure = false;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&, const Peer&)>;

  HttpServer(ServerOptions options, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; false with error set when it cannot.
  bool start(std::string& error);
  // The port listened on (the one chosen when 0 was asked).
  int port() const { return port_; }
  // Closes the listener and every connection, after the responses being
  // made are written; waits for their threads.
  void stop();

 private:
  enum Phase { Waiting, Busy, Evicted };
  struct Worker {
    std::thread thread;
    std::shared_ptr<HttpConnection> connection;
    std::string address;
    std::atomic<int> phase{Waiting};
    std::atomic<Clock::rep> waitingSince{0};
    std::atomic<bool> done{false};
  };

  void acceptLoop();
  void serve(Worker& worker, Peer peer);
  void reapFinished();
  // Under workersLock_: makes room for a connection from address; false when
  // every connection that stands in the way is busy.
  bool makeRoomFor(const std::string& address);
  static bool evict(Worker& worker);

  ServerOptions options_;
  Handler handler_;
  int listener_ = -1;
  int wake_ = -1;  // an eventfd that ends the accept loop
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex workersLock_;
  std::list<Worker> workers_;
  bool stopping_ = false;
};

// Whether a numeric address is a loopback one (127.0.0.0/8, ::1, ::ffff:127.x).
bool isLoopbackAddress(const std::string& address);
// Whether text is a numeric IPv4 or IPv6 address.
bool isNumericAddress(const std::string& text);

}  // namespace zv::consoleweb
