// Giving freed memory back: jemalloc's purge when it is linked in, the C
// library's trim otherwise.
#include "platform/freed_memory.h"

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

// Present only in a program linked with jemalloc.
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
    __attribute__((weak));

namespace zv::memory {

namespace {
// jemalloc's index that names every arena at once.
constexpr unsigned kAllArenas = 4096;
constexpr size_t kTrimThreshold = size_t{8} << 20;
}  // namespace

bool UsingJemalloc() { return mallctl != nullptr; }

void ReturnFreedMemory() {
  if (mallctl) {
    char name[32];
    std::snprintf(name, sizeof name, "arena.%u.purge", kAllArenas);
    mallctl(name, nullptr, nullptr, nullptr, 0);
    return;
  }
  if (::mallinfo2().fordblks > kTrimThreshold) ::malloc_trim(0);
}

namespace {

// The thread that gives memory back when the last request is old enough.
struct LaterReturn {
  std::mutex lock;
  std::condition_variable wake;
  bool started = false;
  bool due = false;
  std::chrono::steady_clock::time_point at;

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [this] { return due; });
      // Each new request moves the time on.
      while (wake.wait_until(guard, at) != std::cv_status::timeout || std::chrono::steady_clock::now() < at) {
      }
      due = false;
      guard.unlock();
      ReturnFreedMemory();
      guard.lock();
    }
  }
};

}  // namespace

void ReturnFreedMemorySoon(int delayMilliseconds) {
  static LaterReturn* later = new LaterReturn;  // its thread runs until the process ends
  std::lock_guard<std::mutex> guard(later->lock);
  later->at = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMilliseconds);
  later->due = true;
  if (!later->started) {
    try {
      std::thread([] { later->run(); }).detach();
      later->started = true;
    } catch (const std::system_error&) {
      later->due = false;
      ReturnFreedMemory();  // no thread to be had: at once
      return;
    }
  }
  later->wake.notify_one();
}

}  // namespace zv::memory
