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

size_t SessionThreads::stacksMapped() { return stacks_.load(std::memory_order_acquire); }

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

SessionThreads::Stack SessionThreads::mapStack() {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t bytes = (stackSize_ + page - 1) / page * page + page;  // and a guard page below
  void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapping == MAP_FAILED) return {};
  if (::mprotect(mapping, page, PROT_NONE) != 0) {
    ::munmap(mapping, bytes);
    return {};
  }
  stacks_.fetch_add(1, std::memory_order_acq_rel);
  return {mapping, bytes};
}

void SessionThreads::unmapStack(Stack stack) {
  if (!stack.mapping) return;
  ::munmap(stack.mapping, stack.bytes);
  stacks_.fetch_sub(1, std::memory_order_acq_rel);
}

void SessionThreads::ending(Stack stack) {
  bool join = false;
  pthread_t before{};
  Stack beforeStack;
  {
    std::lock_guard<std::mutex> guard(endedLock_);
    join = anyEnded_;
    before = ended_;
    beforeStack = endedStack_;
    anyEnded_ = true;
    ended_ = pthread_self();
    endedStack_ = stack;
  }
  // The thread before has left its session loop; once joined, nothing runs
  // on its stack any more.
  if (join && pthread_join(before, nullptr) == 0) unmapStack(beforeStack);
}

void* SessionThreads::threadMain(void* argument) {
  // The block stays until the thread ends: the frame under every session
  // holds one pointer.
  auto* start = static_cast<Start*>(argument);
  for (AcceptedClient* connection = start->connection; connection; connection = start->threads->next())
    start->threads->session_(connection);
  SessionThreads* threads = start->threads;
  const Stack stack = start->stack;
  delete start;
  if (stack.mapping) threads->ending(stack);
  return nullptr;
}

bool SessionThreads::start(AcceptedClient* connection) {
  if (handOver(connection)) return true;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  Stack stack;
  if (stackSize_ != 0) {
    stack = mapStack();
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    if (!stack.mapping ||
        pthread_attr_setstack(&attributes, static_cast<char*>(stack.mapping) + page, stack.bytes - page) != 0) {
      unmapStack(stack);
      pthread_attr_destroy(&attributes);
      return false;
    }
  } else {
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  }
  auto* start = new Start{this, connection, stack};
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, threadMain, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    delete start;
    unmapStack(stack);
  }
  return started;
}

}  // namespace zv::svc
