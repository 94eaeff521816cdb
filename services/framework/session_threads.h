// Connection threads of a protocol service. A thread whose session ended
// waits a while for the next client before it exits, so that a busy server
// does not create and end a thread per connection. Threads of a given stack
// size run on stacks mapped here, reused by new threads while others run and
// unmapped once the last one ended: the C library keeps up to 40 MB of ended
// threads' stacks, each with the pages next to its top still in memory (some
// 24 kB a stack), for good after a burst of clients.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include <pthread.h>

#include "services/framework/service_listener.h"

namespace zv::svc {

class SessionThreads {
 public:
  using Session = std::function<void(AcceptedClient*)>;
  // session runs each client on its thread and frees its block; a stack
  // size of 0 keeps the system's default (and its stacks). A thread waits
  // for its next client up to waitLimit.
  SessionThreads(Session session, size_t stackSize, std::chrono::milliseconds waitLimit = kWaitLimit);
  SessionThreads(const SessionThreads&) = delete;
  SessionThreads& operator=(const SessionThreads&) = delete;

  // Hands the block to a waiting thread or starts a new one; false when no
  // thread could be started (the caller then still owns the block).
  bool start(AcceptedClient* connection);
  // Threads waiting for a client now.
  size_t waiting();
  // Threads on a stack mapped here that ended and were not joined yet: the
  // next start or end of a thread joins them.
  size_t endedStacks();

 private:
  struct Start;
  struct Stack {
    void* mapping = nullptr;
    size_t bytes = 0;  // the guard page included
    size_t guard = 0;
  };
  struct Ended {
    pthread_t thread;
    Stack stack;
  };
  static void* threadMain(void* start);
  bool handOver(AcceptedClient* connection);
  AcceptedClient* next();
  bool mapStack(Stack& stack) const;
  // Joins the threads that ended; their stacks are kept for new threads
  // while any runs, unmapped otherwise.
  void joinEnded(const std::vector<Ended>& ended);
  static void unmap(const std::vector<Stack>& stacks);

  static constexpr size_t kMostWaiting = 64;
  static constexpr std::chrono::milliseconds kWaitLimit{10000};

  Session session_;
  size_t stackSize_;
  std::chrono::milliseconds waitLimit_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<AcceptedClient*> queue_;
  size_t waiting_ = 0;
  std::vector<Ended> ended_;
  std::vector<Stack> spare_;
  size_t running_ = 0;  // threads on stacks mapped here, not yet ended
};

}  // namespace zv::svc
