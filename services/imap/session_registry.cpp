// The live sessions of the process.
#include "services/imap/session_registry.h"

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

namespace {

struct Registry {
  std::mutex lock;
  std::condition_variable emptied;
  std::multiset<int> sockets;
};

Registry& registry() {
  static Registry* instance = new Registry;  // outlives threads still ending at exit
  return *instance;
}

}  // namespace

int32_t ActiveSessionCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return static_cast<int32_t>(r.sockets.size());
}

void SessionRegistry_Enter(int socket) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.sockets.insert(socket);
}

void SessionRegistry_Leave(int socket) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.sockets.find(socket);
  if (it != r.sockets.end()) r.sockets.erase(it);
  if (r.sockets.empty()) r.emptied.notify_all();
}

void SessionRegistry_ShutdownAll() {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (int socket : r.sockets) ::shutdown(socket, SHUT_RDWR);
}

bool SessionRegistry_WaitUntilEmpty(int timeoutMs) {
  Registry& r = registry();
  std::unique_lock<std::mutex> lk(r.lock);
  return r.emptied.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&r] { return r.sockets.empty(); });
}
