// Connection threads that serve one client after another.
#include "services/framework/session_threads.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <utility>

#include "platform/freed_memory.h"

namespace zv::svc {

struct SessionThreads::Start {
  SessionThreads* threads;
  AcceptedClient* connection;
  Stack stack;
};

SessionThreads::SessionThreads(Session session, size_t stackSize, std::chrono::milliseconds waitLimit)
    : session_(std::move(session)), stackSize_(stackSize), waitLimit_(waitLimit) {}

size_t SessionThreads::waiting() {
  std::lock_guard<std::mutex> guard(lock_);
  return waiting_;
}

size_t SessionThreads::endedStacks() {
  std::lock_guard<std::mutex> guard(lock_);
  return ended_.size();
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
  wake_.wait_for(guard, waitLimit_, [this] { return !queue_.empty(); });
  --waiting_;
  // A thread that timed out still takes a block queued while it waited.
  if (queue_.empty()) return nullptr;
  AcceptedClient* connection = queue_.front();
  queue_.pop_front();
  return connection;
}

bool SessionThreads::mapStack(Stack& stack) const {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // A guard page below the stack, as the C library leaves one.
  const size_t usable = (stackSize_ + page - 1) / page * page;
  void* mapping = ::mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                         -1, 0);
  if (mapping == MAP_FAILED) return false;
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    ::munmap(mapping, usable + page);
    return false;
  }
  stack = Stack{mapping, usable + page, page};
  return true;
}

void SessionThreads::joinEnded(const std::vector<Ended>& ended) {
  // Each has left its loop: the join waits for its exit, after which
  // nothing uses its stack.
  for (const Ended& thread : ended) pthread_join(thread.thread, nullptr);
  std::vector<Stack> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Ended& thread : ended) {
      // Kept for the next thread while others run; unmapped once none does.
      if (running_ > 0 && spare_.size() < kMostWaiting)
        spare_.push_back(thread.stack);
      else
        gone.push_back(thread.stack);
    }
  }
  unmap(gone);
}

void SessionThreads::unmap(const std::vector<Stack>& stacks) {
  for (const Stack& stack : stacks) ::munmap(stack.mapping, stack.bytes);
}

void* SessionThreads::threadMain(void* argument) {
  const Start start = *static_cast<Start*>(argument);
  delete static_cast<Start*>(argument);
  SessionThreads* threads = start.threads;
  for (AcceptedClient* connection = start.connection; connection; connection = threads->next())
    threads->session_(connection);
  if (start.stack.mapping) {
    // The threads that ended before this one are joined now; this one's
    // stack waits for the next thread that starts or ends. Each joins only
    // threads listed before it, so none waits for one that waits for it.
    std::vector<Ended> before;
    std::vector<Stack> idle;
    {
      std::lock_guard<std::mutex> guard(threads->lock_);
      before.swap(threads->ended_);
      threads->ended_.push_back(Ended{pthread_self(), start.stack});
      // The last one running: the kept stacks go.
      if (--threads->running_ == 0) idle.swap(threads->spare_);
    }
    threads->joinEnded(before);
    unmap(idle);
  }
  return nullptr;
}

bool SessionThreads::start(AcceptedClient* connection) {
  if (handOver(connection)) return true;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  auto* start = new Start{this, connection, {}};
  bool ready = true;
  if (stackSize_ != 0) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++running_;
    }
    // The stack of a thread that ended, or a new one. Joinable: its stack
    // is reused or unmapped once the join says it is gone.
    std::vector<Ended> ended;
    {
      std::lock_guard<std::mutex> guard(lock_);
      ended.swap(ended_);
    }
    joinEnded(ended);
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!spare_.empty()) {
        start->stack = spare_.back();
        spare_.pop_back();
      }
    }
    ready = (start->stack.mapping || mapStack(start->stack)) &&
            pthread_attr_setstack(&attributes, static_cast<char*>(start->stack.mapping) + start->stack.guard,
                                  start->stack.bytes - start->stack.guard) == 0;
  } else {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  }
  pthread_t thread;
  const bool started = ready && pthread_create(&thread, &attributes, threadMain, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    if (stackSize_ != 0) {
      std::lock_guard<std::mutex> guard(lock_);
      --running_;
    }
    if (start->stack.mapping) ::munmap(start->stack.mapping, start->stack.bytes);
    delete start;
  }
  return started;
}

}  // namespace zv::svc
