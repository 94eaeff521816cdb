// The live sessions of the process.
#include "services/framework/session_registry.h"

#include <chrono>

#include "services/framework/session_socket.h"

namespace zv::svc {

// One mutex guards both the count and the sockets, and every change to the count happens under it,
// so waitUntilEmpty cannot miss the notification from the last leave.
int32_t SessionRegistry::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sessions_;
}

void SessionRegistry::enter(int socket) {
  std::lock_guard<std::mutex> guard(lock_);
  ++sessions_;
  sockets_.insert(socket);
}

void SessionRegistry::forgetSocket(int socket) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = sockets_.find(socket);
  // Erasing by iterator removes one entry; erasing by value would drop every equal number from the
  // multiset.
  if (it != sockets_.end()) sockets_.erase(it);
}

void SessionRegistry::leave() {
  std::lock_guard<std::mutex> guard(lock_);
  if (sessions_ > 0) --sessions_;
  changed_.notify_all();
}

void SessionRegistry::shutdownAll() {
  std::lock_guard<std::mutex> guard(lock_);
  // The lock stays held, so a session in forgetSocket waits and cannot close its socket during the
  // loop.
  for (int socket : sockets_) ShutdownSessionSocket(socket);
}

bool SessionRegistry::waitUntilEmpty(int timeoutMs) {
  std::unique_lock<std::mutex> lk(lock_);
  return changed_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return sessions_ == 0; });
}

}  // namespace zv::svc
