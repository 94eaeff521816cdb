#include "common/free_later.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/freed_memory.h"

namespace zv {

namespace {

// More waiting than this is freed by the thread that lets it go.
constexpr size_t kMostWaiting = 64;

struct Freer {
  std::mutex lock;
  std::condition_variable work;
  std::condition_variable done;
  std::deque<std::unique_ptr<detail::Held>> waiting;
  uint64_t given = 0;
  uint64_t freed = 0;
  bool started = false;
  bool failed = false;  // no thread to be had

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      work.wait(guard, [this] { return !waiting.empty(); });
      // A process that went idle while this was freeing gave its freed
      // memory back before these frees were done (a large folder index
      // takes longer to free than the process waits): once they are, it
      // is given back again.
      const uint64_t returnsBefore = zv::memory::FreedMemoryReturns();
      uint64_t freedNow = 0;
      while (!waiting.empty()) {
        std::unique_ptr<detail::Held> next = std::move(waiting.front());
        waiting.pop_front();
        guard.unlock();
        next.reset();
        guard.lock();
        ++freedNow;
      }
      guard.unlock();
      if (zv::memory::FreedMemoryReturns() != returnsBefore) {
        // With what this thread's cache holds of those frees.
        zv::memory::ReturnThreadMemory();
        zv::memory::ReturnFreedMemory();
      }
      guard.lock();
      // Counted once given back too: a waiter sees those frees whole.
      freed += freedNow;
      done.notify_all();
    }
  }
};

Freer& freer() {
  static Freer* shared = new Freer;  // used until the process ends, by a thread that never ends
  return *shared;
}

}  // namespace

namespace detail {

void FreeHeldLater(std::unique_ptr<Held> held) {
  Freer& f = freer();
  {
    std::lock_guard<std::mutex> guard(f.lock);
    if (!f.started && !f.failed) {
      try {
        std::thread([&f] { f.run(); }).detach();
        f.started = true;
      } catch (const std::system_error&) {
        f.failed = true;
      }
    }
    if (f.started && f.waiting.size() < kMostWaiting) {
      f.waiting.push_back(std::move(held));
      ++f.given;
      f.work.notify_one();
      return;
    }
  }
  held.reset();  // freed here, outside the lock
}

}  // namespace detail

void WaitForFreesBefore() {
  Freer& f = freer();
  std::unique_lock<std::mutex> guard(f.lock);
  const uint64_t given = f.given;
  f.done.wait(guard, [&] { return f.freed >= given; });
}

}  // namespace zv
