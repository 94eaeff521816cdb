// Listening, accepting and serving connections.
#include "platform/console-web/http_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace zv::consoleweb {
namespace {

bool parseAddress(const std::string& text, sockaddr_storage& out, socklen_t& length) {
  std::memset(&out, 0, sizeof out);
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    length = sizeof *v4;
    return true;
  }
  std::string bare = text;
  if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET6, bare.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    length = sizeof *v6;
    return true;
  }
  return false;
}

// makeRoomFor() counts connections by this text, so it holds no port: with one, each connection
// would count as an address of its own. A family other than the two gives an empty string.
std::string numericName(const sockaddr_storage& address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
  else if (address.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
  return text;
}

// Sets close, so serve() ends the connection even when this replaces a handler's answer.
HttpResponse plainError(int status, const std::string& text) {
  HttpResponse response(status, "text/plain; charset=utf-8", text + "\n");
  response.close = true;
  return response;
}

}  // namespace

bool isNumericAddress(const std::string& text) {
  sockaddr_storage address;
  socklen_t length = 0;
  return parseAddress(text, address, length);
}

bool isLoopbackAddress(const std::string& text) {
  sockaddr_storage address;
  socklen_t length = 0;
  if (!parseAddress(text, address, length)) return false;
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  const in6_addr& a = reinterpret_cast<sockaddr_in6&>(address).sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
  return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
}

HttpServer::HttpServer(ServerOptions options, Handler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {}

HttpServer::~HttpServer() { stop(); }

// Every failure returns before listener_ is set, so a stop() after it does nothing. It can be
// called again after stop().
bool HttpServer::start(std::string& error) {
  sockaddr_storage address;
  socklen_t length = 0;
  if (!parseAddress(options_.bindAddress, address, length)) {
    error = "not a numeric address: " + options_.bindAddress;
    return false;
  }
  // Checked before the cast to 16 bits: 65536 would wrap to 0 and bind any free port.
  if (options_.port < 0 || options_.port > 65535) {
    error = "not a port: " + std::to_string(options_.port);
    return false;
  }
  if (address.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(address).sin_port = htons(static_cast<uint16_t>(options_.port));
  else
    reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(static_cast<uint16_t>(options_.port));

  struct sigaction current;
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

  int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  int on = 1;
  // Lets a restarted console bind while old connections of the port are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Keeps a listener on "::" from also taking IPv4 clients, whose addresses would then appear in
  // the ::ffff: form.
  if (address.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0) {
    error = "cannot listen on " + options_.bindAddress + " port " + std::to_string(options_.port) + ": " +
            std::strerror(errno);
    ::close(fd);
    return false;
  }
  // With port 0 the number is known only after the bind, so it is read back from the socket.
  sockaddr_storage bound;
  socklen_t boundLength = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  port_ = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) {
    error = std::string("cannot make an event: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  listener_ = fd;
  stopping_ = false;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

// Must not be called from the handler, as it joins the thread the handler runs on. A second call
// finds listener_ at -1 and returns.
void HttpServer::stop() {
  if (listener_ < 0) return;
  {
    // acceptLoop() tests stopping_ under the same lock before it adds a worker, so a connection is
    // either in the list and shut down here, or dropped there.
    std::lock_guard<std::mutex> lock(workersLock_);
    stopping_ = true;
    for (auto& worker : workers_) worker.connection->shutdown();
  }
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  if (acceptThread_.joinable()) acceptThread_.join();
  // With the accept thread joined nothing adds workers any more, so this takes the last of them.
  std::list<Worker> finishing;
  {
    std::lock_guard<std::mutex> lock(workersLock_);
    finishing.splice(finishing.end(), workers_);
  }
  for (auto& worker : finishing)
    if (worker.thread.joinable()) worker.thread.join();
  ::close(listener_);
  ::close(wake_);
  listener_ = -1;
  wake_ = -1;
}

// Splicing moves list nodes without copying them, so the Worker& that serve() holds stays valid.
// The joins are outside the lock and short, since setting done is the last thing serve() does.
void HttpServer::reapFinished() {
  std::list<Worker> finished;
  {
    std::lock_guard<std::mutex> lock(workersLock_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      auto next = std::next(it);
      if (it->done) finished.splice(finished.end(), workers_, it);
      it = next;
    }
  }
  for (auto& worker : finished) worker.thread.join();
}

void HttpServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // The timeout of one second gets finished workers joined even when no client connects.
    int n = ::poll(fds, 2, 1000);
    if (n < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    reapFinished();
    if (n <= 0 || !(fds[0].revents & POLLIN)) continue;
    sockaddr_storage from;
    socklen_t fromLength = sizeof from;
    int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Peer peer{numericName(from), options_.tls != nullptr};
    auto connection = std::make_shared<HttpConnection>(fd, options_.tls.get());
    // Held to the end of the pass: counting, making room and adding the worker are one step, and
    // stop() cannot find a worker whose thread is not yet assigned.
    std::lock_guard<std::mutex> lock(workersLock_);
    if (stopping_) break;
    if (!makeRoomFor(peer.address)) {
      // Over the bound: said in plain text on a plain port, closed on a TLS one.
      if (!connection->secure())
        connection->write(formatResponse(plainError(503, "Too many connections to the console.")),
                          Clock::now() + std::chrono::seconds(1));
      continue;
    }
    workers_.emplace_back();
    Worker& worker = workers_.back();
    worker.connection = std::move(connection);
    worker.address = peer.address;
    worker.waitingSince = Clock::now().time_since_epoch().count();
    // The worker is passed by reference because its list node stays put until the thread is
    // joined; peer is copied, as it ends with this pass.
    worker.thread = std::thread([this, &worker, peer] { serve(worker, peer); });
  }
}

// Races with serve(), which moves the same phase from Waiting to Busy before calling the handler.
// Only one exchange can succeed, so a request already being answered is not cut off.
bool HttpServer::evict(Worker& worker) {
  int waiting = Waiting;
  if (!worker.phase.compare_exchange_strong(waiting, Evicted)) return false;
  // Its wait ends at once, and its thread with it.
  worker.connection->shutdown();
  return true;
}

// With the default bounds, a 17th connection from one address takes the place of that address's
// longest waiting one. If two addresses hold 16 each, a client from a third makes the total bound
// apply, and the longest waiting of all 32 goes. Evicted workers may still be finishing, so more
// threads than maxConnections can exist for a while.
bool HttpServer::makeRoomFor(const std::string& address) {
  // Connections told to go, and ended ones, hold no place any more.
  std::map<std::string, int> held;
  int total = 0;
  for (const Worker& w : workers_) {
    if (w.done || w.phase == Evicted) continue;
    ++held[w.address];
    ++total;
  }
  // The waiting connection to give up: of the address when given, else of
  // the address holding the most; the one waiting longest among those.
  auto choose = [&](const std::string* of) -> Worker* {
    Worker* chosen = nullptr;
    for (Worker& w : workers_) {
      if (w.done || w.phase != Waiting || (of && w.address != *of)) continue;
      if (!chosen) {
        chosen = &w;
        continue;
      }
      const int mine = held[w.address], theirs = held[chosen->address];
      if (mine > theirs || (mine == theirs && w.waitingSince < chosen->waitingSince)) chosen = &w;
    }
    return chosen;
  };
  auto giveUpOne = [&](const std::string* of) {
    for (;;) {
      Worker* w = choose(of);
      if (!w) return false;
      const std::string owner = w->address;
      // It may have begun its request meanwhile: then the next one.
      if (evict(*w)) {
        // Keeps the counts in step, so the check of the total bound below sees the place just
        // freed and does not give up a second connection for it.
        --held[owner];
        --total;
        return true;
      }
    }
  };
  if (held[address] >= options_.maxConnectionsPerAddress && !giveUpOne(&address)) return false;
  if (total >= options_.maxConnections && !giveUpOne(nullptr)) return false;
  return true;
}

// Runs on the worker's own thread. Every way out calls finish() and then sets done, after which
// reapFinished() may join the thread and drop the worker.
void HttpServer::serve(Worker& worker, Peer peer) {
  HttpConnection& connection = *worker.connection;
  auto idle = std::chrono::milliseconds(options_.idleTimeoutMs);
  auto whole = std::chrono::milliseconds(options_.requestTimeoutMs);
  auto writeDeadline = [&] { return Clock::now() + std::chrono::milliseconds(options_.writeTimeoutMs); };

  auto headers = std::chrono::milliseconds(options_.headerTimeoutMs);
  if (!connection.handshake(Clock::now() + headers)) {
    connection.finish();
    worker.done = true;
    return;
  }
  std::string buffer;
  bool continued = false;
  // A new connection's first request must begin as soon as its headers
  // would have to be there.
  Clock::time_point waitDeadline = Clock::now() + headers;
  Clock::time_point headerDeadline, wholeDeadline;
  bool begun = false;
  for (;;) {
    HttpRequest request;
    // Parsing comes before reading, so a further request already in the buffer is answered without
    // waiting for more bytes.
    ParseResult parsed = parseRequest(buffer, options_.limits, request);
    if (parsed.state == ParseResult::State::Failed) {
      connection.write(formatResponse(plainError(parsed.status, parsed.reason)), writeDeadline());
      break;
    }
    if (parsed.state == ParseResult::State::NeedMore) {
      // The deadlines are fixed once, at the first bytes, so sending slowly does not extend them.
      // With the defaults the headers must be there within 10 seconds and the whole request within
      // 30.
      if (!begun && !buffer.empty()) {
        begun = true;
        headerDeadline = Clock::now() + headers;
        wholeDeadline = Clock::now() + whole;
      }
      // Each pass parses the request from its start and can report expectsContinue again;
      // continued keeps the interim answer to one per request.
      if (parsed.headersComplete && parsed.expectsContinue && !continued) {
        continued = true;
        if (!connection.write("HTTP/1.1 100 Continue\r\n\r\n", writeDeadline())) break;
      }
      const Clock::time_point deadline =
          !begun ? waitDeadline : parsed.headersComplete ? wholeDeadline : std::min(headerDeadline, wholeDeadline);
      auto read = connection.read(buffer, deadline);
      if (read == HttpConnection::Read::Data) continue;
      // An idle connection that times out before a request has begun is closed without an answer.
      if (read == HttpConnection::Read::TimedOut && begun)
        connection.write(formatResponse(plainError(408, "The request did not arrive in time.")), writeDeadline());
      break;
    }
    // A connection given up for a newer one while its request came in ends here.
    int waiting = Waiting;
    if (!worker.phase.compare_exchange_strong(waiting, Busy)) break;
    // Only this request's bytes go; what follows them is the start of the next.
    buffer.erase(0, parsed.consumed);
    HttpResponse response;
    // An exception leaving the thread's function would end the process, so it becomes a 500 for
    // this client.
    try {
      response = handler_(request, peer);
    } catch (const std::exception&) {
      response = plainError(500, "The console failed on this request.");
    }
    if (request.wantsClose()) response.close = true;
    bool head = request.method == "HEAD";
    // Waiting again before the answer goes out: a client that has its answer
    // finds the connection counted as waiting, never as still busy. A newer
    // connection may take its place meanwhile; the answer is written whole
    // all the same (giving up a connection stops only its reading).
    if (!response.close) {
      // Stored before the phase, so makeRoomFor() never sees the connection waiting with the time
      // of its previous wait.
      worker.waitingSince = Clock::now().time_since_epoch().count();
      worker.phase = Waiting;
    }
    if (!connection.write(formatResponse(response, head), writeDeadline()) || response.close) break;
    // Given up during the write: the answer is out, and a further request would be refused by the
    // exchange above anyway.
    if (worker.phase == Evicted) break;
    continued = false;
    begun = false;
    waitDeadline = Clock::now() + idle;
  }
  connection.finish();
  worker.done = true;
}

}  // namespace zv::consoleweb
