// The live sessions of the process.
#include "services/framework/session_registry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "services/framework/session_socket.h"

struct SessionRegistry::State {
  mutable std::mutex lock;
  std::condition_variable changed;
  std::multiset<int> sockets;
  int32_t sessions = 0;
};

SessionRegistry::SessionRegistry() : state_(new State) {}

int32_t SessionRegistry::count() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->sessions;
}

void SessionRegistry::enter(int socket) {
  std::lock_guard<std::mutex> guard(state_->lock);
  ++state_->sessions;
  state_->sockets.insert(socket);
}

void SessionRegistry::forgetSocket(int socket) {
  std::lock_guard<std::mutex> guard(state_->lock);
  auto it = state_->sockets.find(socket);
  if (it != state_->sockets.end()) state_->sockets.erase(it);
}

void SessionRegistry::leave() {
  std::lock_guard<std::mutex> guard(state_->lock);
  if (state_->sessions > 0) --state_->sessions;
  state_->changed.notify_all();
}

void SessionRegistry::shutdownAll() {
  std::lock_guard<std::mutex> guard(state_->lock);
  for (int socket : state_->sockets) ShutdownSessionSocket(socket);
}

bool SessionRegistry::waitUntilEmpty(int timeoutMs) {
  std::unique_lock<std::mutex> lk(state_->lock);
  return state_->changed.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return state_->sessions == 0; });
}
