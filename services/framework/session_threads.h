// Connection threads of a protocol service. A thread whose session ended
// waits a while for the next client before it exits, so that a busy server
// does not create and end a thread per connection. Threads of a given stack
// size run on stacks the pool maps itself: the C library would keep the
// stacks of ended threads (up to 40 MB of them) with the pages their
// sessions last touched; here each ending thread joins the one that ended
// before it and unmaps its stack, so a burst of sessions leaves one behind.
#pragma once

#include <pthread.h>

#include <atomic>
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
  // size of 0 keeps the system's default (and its stacks). A thread waits
  // waitLimit for its next client.
  SessionThreads(Session session, size_t stackSize,
                 std::chrono::milliseconds waitLimit = std::chrono::seconds(10));
  SessionThreads(const SessionThreads&) = delete;
  SessionThreads& operator=(const SessionThreads&) = delete;

  // Hands the block to a waiting thread or starts a new one; false when no
  // thread could be started (the caller then still owns the block).
  bool start(AcceptedClient* connection);
  // Threads waiting for a client now.
  size_t waiting();
  // Stacks the pool has mapped and not yet unmapped: those of running
  // threads and of the one that ended last.
  size_t stacksMapped();

 private:
  struct Start;
  struct Stack {
    void* mapping = nullptr;
    size_t bytes = 0;
  };
  static void* threadMain(void* start);
  bool handOver(AcceptedClient* connection);
  AcceptedClient* next();
  Stack mapStack();
  void unmapStack(Stack stack);
  // The calling thread, about to end on `stack`, takes the place of the one
  // that ended before it, which is joined and its stack unmapped.
  void ending(Stack stack);

  static constexpr size_t kMostWaiting = 64;

  Session session_;
  size_t stackSize_;
  std::chrono::milliseconds waitLimit_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<AcceptedClient*> queue_;
  size_t waiting_ = 0;
  std::atomic<size_t> stacks_{0};
  std::mutex endedLock_;
  bool anyEnded_ = false;
  pthread_t ended_{};
  Stack endedStack_;
};

}  // namespace zv::svc
