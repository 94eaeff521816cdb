// Unauthenticated connections per address, their deadline, and the wait
// before a failed login's answer.
#include "services/framework/login_brakes.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/settings/tables/service_listener.h"

namespace zv::svc {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps deadlines and failure ages unaffected when the system time is set.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// Failures older than this are forgotten.
constexpr int64_t kFailureMemoryMs = 15 * 60 * 1000;
// Beyond this many remembered keys the oldest are let go first.
constexpr size_t kFailureKeys = 20000;

}  // namespace

// The shared state behind all tickets, guarded by lock. perAddress counts the places held, while
// tickets lists only those with a deadline to watch. The set holds plain pointers, which stay
// valid because a ticket's destructor releases it under the lock before its memory goes.
struct PreLoginWatch {
  std::mutex lock;
  std::condition_variable changed;
  std::set<PreLoginTicket*> tickets;
  std::map<std::string, uint32_t> perAddress;
  // Set by the first watched ticket and not cleared again, so at most one watcher thread is
  // started.
  bool running = false;
  // The watcher waits until this time (0: until a ticket comes); a new
  // ticket due later needs no wake-up.
  int64_t waitingUntil = 0;

  static PreLoginWatch& instance() {
    static PreLoginWatch* watch = new PreLoginWatch;  // outlives session threads at exit
    return *watch;
  }

  // Caller holds lock.
  void release(PreLoginTicket& ticket) {
    // counted_ lets release run twice, from loggedIn and later from the destructor, and still give
    // the place back once. An address whose count reaches 0 leaves the map.
    if (ticket.counted_) {
      auto it = perAddress.find(ticket.address_);
      if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
      ticket.counted_ = false;
    }
    tickets.erase(&ticket);
    // This closes the duplicate only; the session's own descriptor stays open.
    if (ticket.watched_ >= 0) ::close(ticket.watched_);
    ticket.watched_ = -1;
  }

  // Body of the watcher thread, which does not end. It holds the lock except while waiting, so a
  // ticket cannot be released in the middle of a pass.
  void watch() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      // One reading serves the whole pass: every deadline kept for next is later than now, so the
      // wait below is positive.
      const int64_t now = nowMs();
      int64_t next = 0;
      for (PreLoginTicket* ticket : tickets) {
        if (ticket->watched_ < 0 || ticket->deadlineMs_ == 0) continue;
        if (ticket->deadlineMs_ <= now) {
          // The session's next receive sees the connection gone.
          ::shutdown(ticket->watched_, SHUT_RDWR);
          // Zero marks the ticket as dealt with, so later passes skip it. It still counts for its
          // address until the session releases it.
          ticket->deadlineMs_ = 0;
          continue;
        }
        if (next == 0 || ticket->deadlineMs_ < next) next = ticket->deadlineMs_;
      }
      // AdmitBeforeLogin reads this under the same lock to decide whether the watcher must be
      // woken.
      waitingUntil = next;
      if (next == 0)
        changed.wait(hold);
      else
        changed.wait_for(hold, std::chrono::milliseconds(next - now));
    }
  }
};

PreLoginTicket::PreLoginTicket(std::string address, int socket, uint32_t deadlineSeconds)
    : address_(std::move(address)) {
  if (deadlineSeconds > 0) {
    // Both descriptors refer to one connection, so shutting down the duplicate ends the session's
    // traffic too. Without a deadline watched_ stays -1 and the ticket is counted but not watched.
    watched_ = ::fcntl(socket, F_DUPFD_CLOEXEC, 0);
    deadlineMs_ = nowMs() + static_cast<int64_t>(deadlineSeconds) * 1000;
  }
}

PreLoginTicket::~PreLoginTicket() {
  PreLoginWatch& watch = PreLoginWatch::instance();
  std::lock_guard<std::mutex> hold(watch.lock);
  watch.release(*this);
}

void PreLoginTicket::loggedIn() {
  PreLoginWatch& watch = PreLoginWatch::instance();
  std::lock_guard<std::mutex> hold(watch.lock);
  watch.release(*this);
}

std::shared_ptr<PreLoginTicket> AdmitBeforeLogin(const std::string& address, int socket, const PreLoginLimits& limits) {
  PreLoginWatch& watch = PreLoginWatch::instance();
  std::lock_guard<std::mutex> hold(watch.lock);
  // The lookup adds a zero entry for a new address, and the reference stays valid while the lock
  // is held. With a bound of 20, a client finding 19 held is admitted and the next one gets null.
  uint32_t& held = watch.perAddress[address];
  if (limits.perAddress != 0 && held >= limits.perAddress) {
    if (held == 0) watch.perAddress.erase(address);
    return nullptr;
  }
  auto ticket = std::make_shared<PreLoginTicket>(address, socket, limits.deadlineSeconds);
  ++held;
  // Set only together with the increment, so that release takes back exactly what was added.
  ticket->counted_ = true;
  if (ticket->watched_ >= 0) {
    watch.tickets.insert(ticket.get());
    if (!watch.running) {
      watch.running = true;
      // The new thread blocks on the lock until this function returns, by which time the ticket is
      // in the set for its first pass.
      std::thread([&watch] { watch.watch(); }).detach();
    } else if (watch.waitingUntil == 0 || ticket->deadlineMs_ < watch.waitingUntil) {
      // Wakes the watcher only when it would otherwise sleep past this deadline. If it waits until
      // 50000, a ticket due at 60000 leaves it asleep and one due at 40000 wakes it.
      watch.changed.notify_all();
    }
  }
  return ticket;
}

PreLoginLimits ReadPreLoginLimits(const char* serviceKey) {
  namespace listener = zv::settings::service_listener;
  const std::string_view key = serviceKey ? serviceKey : "";
  PreLoginLimits limits;
  limits.perAddress =
      zv::settings::readNumber(zv::settings::relocated(listener::MaximumUnauthenticatedConnectionsPerAddress, key));
  limits.deadlineSeconds = zv::settings::readNumber(zv::settings::relocated(listener::LoginTimeLimit, key));
  return limits;
}

FailedLoginDelays ReadFailedLoginDelays(const char* serviceKey) {
  namespace listener = zv::settings::service_listener;
  const std::string_view key = serviceKey ? serviceKey : "";
  FailedLoginDelays delays;
  delays.firstMs = zv::settings::readNumber(zv::settings::relocated(listener::FailedLoginDelay, key));
  delays.maximumMs = zv::settings::readNumber(zv::settings::relocated(listener::MaximumFailedLoginDelay, key));
  return delays;
}

uint32_t UnauthenticatedConnections(const std::string& address) {
  PreLoginWatch& watch = PreLoginWatch::instance();
  std::lock_guard<std::mutex> hold(watch.lock);
  // find, unlike operator[], leaves no zero entry behind for an address that holds nothing.
  auto it = watch.perAddress.find(address);
  return it == watch.perAddress.end() ? 0 : it->second;
}

namespace {

struct Failures {
  uint32_t count = 0;
  int64_t lastMs = 0;
};

std::mutex g_failuresLock;
std::map<std::string, Failures>& failures() {
  // Deliberately not destroyed, so threads still running at exit can use it.
  static auto* table = new std::map<std::string, Failures>;
  return *table;
}

std::string nameKey(const std::string& name) {
  // The prefix keeps a login name from sharing an entry with an address, which is stored under
  // "a:". Lower case makes "Bob" and "bob" one name.
  std::string key = "n:";
  for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// Caller holds g_failuresLock.
uint32_t countFailure(const std::string& key, int64_t now) {
  auto& table = failures();
  // Expired entries are swept only when the table is full, so an ordinary failure does not pay for
  // a full pass.
  if (table.size() >= kFailureKeys) {
    for (auto it = table.begin(); it != table.end();)
      it = now - it->second.lastMs > kFailureMemoryMs ? table.erase(it) : std::next(it);
    if (table.size() >= kFailureKeys) table.erase(table.begin());
  }
  Failures& entry = table[key];
  // The age is measured from the last failure, so a client that keeps failing keeps its count
  // however long it goes on.
  if (now - entry.lastMs > kFailureMemoryMs) entry.count = 0;
  entry.count = std::min<uint32_t>(entry.count + 1, 64);
  entry.lastMs = now;
  return entry.count;
}

uint32_t delayFor(uint32_t count, const FailedLoginDelays& delays) {
  if (count == 0 || delays.firstMs == 0) return 0;
  uint64_t delay = delays.firstMs;
  // With 250 and 4000 the waits are 250, 500, 1000, 2000 and 4000, then stay at 4000. The 64-bit
  // value cannot overflow, since doubling stops once the maximum is reached. A first wait above
  // the maximum is cut to it below.
  for (uint32_t i = 1; i < count && delay < delays.maximumMs; ++i) delay *= 2;
  return static_cast<uint32_t>(std::min<uint64_t>(delay, delays.maximumMs));
}

}  // namespace

uint32_t FailedLoginDelay(const std::string& address, const std::string& name, const FailedLoginDelays& delays) {
  std::lock_guard<std::mutex> hold(g_failuresLock);
  const int64_t now = nowMs();
  uint32_t count = countFailure("a:" + address, now);
  // Both counts go up, and the larger one decides: 2 failures of the address and 4 of the name
  // give the wait for 4. An empty name counts for the address alone.
  if (!name.empty()) count = std::max(count, countFailure(nameKey(name), now));
  return delayFor(count, delays);
}

void WaitAfterFailedLogin(const std::string& address, const std::string& name, const FailedLoginDelays& delays) {
  // The failures lock is released again before the sleep, so one waiting session does not hold up
  // the others.
  const uint32_t delay = FailedLoginDelay(address, name, delays);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

void ForgetFailedLogins(const std::string& name) {
  std::lock_guard<std::mutex> hold(g_failuresLock);
  failures().erase(nameKey(name));
}

}  // namespace zv::svc
