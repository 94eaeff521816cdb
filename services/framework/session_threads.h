// Connection threads of a protocol service. A thread whose session ended
// waits a while for the next client before it exits, so that a busy server
// does not create and end a thread per connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "services/framework/service_listener.h"

namespace zv::svc {

class SessionThreads {
 public:
  using Session = std::function<void(AcceptedClient*)>;
  // session runs each client on its thread and frees its block; a stack
  // size of 0 keeps the system's default.
  SessionThreads(Session session, size_t stackSize);
  SessionThreads(const SessionThreads&) = delete;
  SessionThreads& operator=(const SessionThreads&) = delete;

  // Hands the block to a waiting thread or starts a new one; false when no
  // thread could be started (the caller then still owns the block).
  bool start(AcceptedClient* connection);
  // Threads waiting for a client now.
  size_t waiting();

 private:
  struct Start;
  static void* threadMain(void* start);
  bool handOver(AcceptedClient* connection);
  AcceptedClient* next();

  static constexpr size_t kMostWaiting = 64;
  static constexpr std::chrono::seconds kWaitLimit{10};

  Session session_;
  size_t stackSize_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<AcceptedClient*> queue_;
  size_t waiting_ = 0;
};

}  // namespace zv::svc
