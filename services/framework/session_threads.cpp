// Connection threads that serve one client after another.
#include "services/framework/session_threads.h"

#include <pthread.h>

#include <utility>

#include "platform/freed_memory.h"

namespace zv::svc {

struct SessionThreads::Start {
  SessionThreads* threads;
  AcceptedClient* connection;
};

SessionThreads::SessionThreads(Session session, size_t stackSize) : session_(std::move(session)), stackSize_(stackSize) {}

size_t SessionThreads::waiting() {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_;
}

bool SessionThreads::handOver(AcceptedClient* connection) {
  std::lock_guard<std::mutex> guard(lock_);
  // Each queued block has a waiting thread of its own.
  if (waiting_ <= queue_.size()) return false;
  queue_.push_back(connection);
  wake_.notify_one();
  return true;
}

AcceptedClient* SessionThreads::next() {
  // A waiting thread keeps none of what its last session used.
  zv::memory::ReturnThreadMemory();
  std::unique_lock<std::mutex> guard(lock_);
  if (waiting_ >= kMostWaiting) return nullptr;
  ++waiting_;
  wake_.wait_for(guard, kWaitLimit, [this] { return !queue_.empty(); });
  --waiting_;
  // A thread that timed out still takes a block queued while it waited.
  if (queue_.empty()) return nullptr;
  AcceptedClient* connection = queue_.front();
  queue_.pop_front();
  return connection;
}

void* SessionThreads::threadMain(void* argument) {
  const Start start = *static_cast<Start*>(argument);
  delete static_cast<Start*>(argument);
  for (AcceptedClient* connection = start.connection; connection; connection = start.threads->next())
    start.threads->session_(connection);
  return nullptr;
}

bool SessionThreads::start(AcceptedClient* connection) {
  if (handOver(connection)) return true;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize_ != 0) pthread_attr_setstacksize(&attributes, stackSize_);
  auto* start = new Start{this, connection};
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, threadMain, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) delete start;
  return started;
}

}  // namespace zv::svc
