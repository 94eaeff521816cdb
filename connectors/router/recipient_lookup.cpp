// The socketmap lookup: netstrings over loopback, one thread per connection.
#include "connectors/router/recipient_lookup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "connectors/router/address_map_binding.h"
#include "connectors/router/recipient_routes.h"
#include "platform/net/file_descriptor.h"

namespace zv::router {
namespace {

// Postfix's own bound on a socketmap reply; requests are far shorter.
constexpr size_t kRequestLimit = 100000;
// Bound on connections served at once. Each one holds a detached thread, so this bounds those
// threads too.
constexpr int kMaximumConnections = 64;
// Both loops wait in poll no longer than this, so an idle thread sees g_stop within about half a
// second.
constexpr int kPollMs = 500;
// A connection that asks nothing for this long is closed (the transfer
// agent closes its idle ones well before).
constexpr auto kIdleLimit = std::chrono::seconds(300);

std::atomic<bool> g_stop{false};
net::FileDescriptor g_listener;
std::thread g_acceptor;
std::mutex g_connectionsLock;
std::condition_variable g_connectionsDone;
// Connections accepted and not yet finished, guarded by g_connectionsLock. Their threads are
// detached and cannot be joined, so this count is how the stop learns that they have ended.
int g_connections = 0;

std::string temporary(const std::string& why) { return "TEMP " + (why.empty() ? std::string("lookup failed") : why); }

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a client that has gone
// away into an error return here; without it the SIGPIPE could end the whole process.
bool sendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Runs one connection on its own thread until the client closes, breaks the protocol, stays idle
// too long or the stop is set. Bytes that do not yet make a whole request stay in buffer for the
// next read.
void serve(net::FileDescriptor connection) {
  std::string buffer, payload;
  auto lastRequest = std::chrono::steady_clock::now();
  char chunk[4096];
  while (!g_stop.load()) {
    int taken;
    // One read may bring several requests, so all whole ones are answered in order before the next
    // poll. Waiting first would leave a request sitting in buffer while the client sends nothing
    // more.
    while ((taken = TakeNetstring(buffer, payload, kRequestLimit)) == 1) {
      if (!sendAll(connection.get(), Netstring(LookupAnswer(payload)))) return;
      lastRequest = std::chrono::steady_clock::now();
    }
    // After a malformed length or a missing comma there is no telling where the next request
    // starts, so the connection is closed without an answer.
    if (taken < 0) return;
    pollfd wait{connection.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return;
    // A timeout or an interrupted poll. Idle time is measured from the last answer, not from the
    // last byte received.
    if (ready <= 0) {
      if (std::chrono::steady_clock::now() - lastRequest > kIdleLimit) return;
      continue;
    }
    const ssize_t n = ::recv(connection.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

void accept() {
  while (!g_stop.load()) {
    pollfd wait{g_listener.get(), POLLIN, 0};
    if (::poll(&wait, 1, kPollMs) <= 0) continue;
    net::FileDescriptor connection(::accept4(g_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;
    {
      std::lock_guard<std::mutex> hold(g_connectionsLock);
      // Beyond the bound a client is closed: it asks again, or refuses for now.
      if (g_connections >= kMaximumConnections) continue;
      // Counted before the thread exists, so a stop that comes right now cannot read zero while
      // the thread is still about to start.
      ++g_connections;
    }
    std::thread([fd = connection.release()] {
      serve(net::FileDescriptor(fd));
      // By now serve has returned and its descriptor object is gone, so a count of zero means that
      // no connection is being served any more.
      std::lock_guard<std::mutex> hold(g_connectionsLock);
      --g_connections;
      g_connectionsDone.notify_all();
    }).detach();
  }
}

}  // namespace

std::string Netstring(std::string_view payload) {
  return std::to_string(payload.size()) + ":" + std::string(payload) + ",";
}

// With "5:hello,rest" the digits give length 5 and at is 1, so 1 + 1 + 5 + 1 = 8 bytes are needed.
// The payload is the 5 bytes from offset 2, and erasing 8 leaves "rest". On 0 and -1 both buffer
// and payload are unchanged.
int TakeNetstring(std::string& buffer, std::string& payload, size_t limit) {
  size_t length = 0, at = 0;
  for (; at < buffer.size() && buffer[at] >= '0' && buffer[at] <= '9'; ++at) {
    length = length * 10 + static_cast<size_t>(buffer[at] - '0');
    // Checked at each digit, so length never grows far enough to overflow. The test on at also
    // refuses an eleventh digit, which a run of leading zeros could otherwise reach.
    if (length > limit || at > 9) return -1;
  }
  // Empty, or digits only so far: the colon may still come.
  if (at == buffer.size()) return 0;
  if (at == 0 || buffer[at] != ':') return -1;
  if (buffer.size() < at + 1 + length + 1) return 0;
  if (buffer[at + 1 + length] != ',') return -1;
  payload = buffer.substr(at + 1, length);
  buffer.erase(0, at + 1 + length + 1);
  return 1;
}

// Splits at the first space only, so a key may itself hold spaces. The answer comes back without
// netstring framing, which serve adds.
std::string LookupAnswer(std::string_view request) {
  const size_t space = request.find(' ');
  if (space == std::string_view::npos) return "PERM no key in the request";
  const std::string_view name = request.substr(0, space);
  const std::string key(request.substr(space + 1));
  bool failed = false;
  if (name == "recipient") {
    // Only a whole Internet address is asked for: Postfix also tries the
    // domain part alone ("@domain"), which names nobody here.
    if (PlainAddress(key) != key) return "NOTFOUND ";
    const Route route = ResolveRecipient(key, MappedDestination, failed);
    // Must come before the look at the kind: a failed lookup leaves the route Unroutable, and
    // NOTFOUND would then refuse a recipient that may well exist.
    if (failed) return temporary(LastLookupFailure());
    if (route.kind == RouteKind::Mailbox || route.kind == RouteKind::List) return "OK " + route.target;
    return "NOTFOUND ";
  }
  if (name == "domain") {
    if (key.empty() || key.find_first_of("@ []") != std::string::npos) return "NOTFOUND ";
    const bool known = KnownDomain(key, failed);
    if (failed) return temporary(LastLookupFailure());
    return known ? "OK " + key : "NOTFOUND ";
  }
  return "PERM no map named " + std::string(name);
}

// Binds and listens before any global is touched, so a failure leaves nothing to stop. Once it has
// succeeded, StopRecipientLookup must run before the next call: assigning to a std::thread that is
// still joinable terminates the process.
bool StartRecipientLookup(uint16_t port, std::string& why) {
  net::FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) {
    why = std::strerror(errno);
    return false;
  }
  const int on = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 64) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // Cleared before the thread starts, since an earlier stop leaves it set and the acceptor would
  // end at once.
  g_stop = false;
  g_listener = std::move(listener);
  g_acceptor = std::thread(accept);
  return true;
}

void StopRecipientLookup() {
  g_stop = true;
  // The acceptor is joined first: after that nothing polls g_listener, so it can be reset, and no
  // new connection can raise the count waited for below.
  if (g_acceptor.joinable()) g_acceptor.join();
  g_listener.reset();
  std::unique_lock<std::mutex> hold(g_connectionsLock);
  // The wait is bounded: after ten seconds it returns even if a connection is still being
  // answered.
  g_connectionsDone.wait_for(hold, std::chrono::seconds(10), [] { return g_connections == 0; });
}

}  // namespace zv::router
