// Giving freed memory back: jemalloc's purge when it is linked in, the C
// library's trim otherwise.
#include "platform/freed_memory.h"

#include "platform/bulk_heap.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

// Present only in a program linked with jemalloc.
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
    __attribute__((weak));
extern "C" size_t nallocx(size_t size, int flags) __attribute__((weak));

namespace zv::memory {

namespace {
// jemalloc's index that names every arena at once.
constexpr unsigned kAllArenas = 4096;
constexpr size_t kTrimThreshold = size_t{1} << 20;
}  // namespace

bool UsingJemalloc() { return mallctl != nullptr; }

size_t BlockBytes(size_t requested) {
  if (requested == 0) return 0;
  if (nallocx) return nallocx(requested, 0);
  // The C library's chunks: the request and a size word, in 16-byte steps.
  constexpr size_t kMinimumChunk = 32;
  const size_t chunk = (requested + sizeof(size_t) + 15) & ~size_t{15};
  return chunk < kMinimumChunk ? kMinimumChunk : chunk;
}

size_t StringBytes(std::string_view text) {
  // An empty string's room is what a string keeps inside itself.
  static const size_t inside = std::string().capacity();
  return text.size() <= inside ? 0 : BlockBytes(text.size() + 1);
}

namespace {
std::atomic<uint64_t> returns{0};
}  // namespace

uint64_t FreedMemoryReturns() { return returns.load(std::memory_order_acquire); }

void ReturnFreedMemory() {
  returns.fetch_add(1, std::memory_order_acq_rel);
  if (mallctl) {
    DropBulkHeapIfEmpty();
    char name[32];
    std::snprintf(name, sizeof name, "arena.%u.purge", kAllArenas);
    mallctl(name, nullptr, nullptr, nullptr, 0);
    return;
  }
  if (::mallinfo2().fordblks > kTrimThreshold) ::malloc_trim(0);
}

void ReturnThreadMemory() {
  if (mallctl) mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* lowest = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
  pthread_attr_destroy(&attributes);
  if (!known || !lowest) return;
  // What this frame and the calls it makes next may use stays.
  constexpr uintptr_t kKept = 16 << 10;
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t start = reinterpret_cast<uintptr_t>(lowest);
  if (here < start + kKept || here > start + size) return;
  const uintptr_t end = (here - kKept) & ~(page - 1);
  if (end > start) ::madvise(lowest, end - start, MADV_DONTNEED);
}

namespace {

// A piece of work run on a thread of its own once the last request for it
// is old enough.
struct Later {
  std::mutex lock;
  std::condition_variable wake;
  bool started = false;
  bool due = false;
  std::chrono::steady_clock::time_point at;
  std::function<void()> work;

  void run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      wake.wait(guard, [this] { return due; });
      // Each new request moves the time on.
      while (wake.wait_until(guard, at) != std::cv_status::timeout || std::chrono::steady_clock::now() < at) {
      }
      due = false;
      std::function<void()> now = work;
      guard.unlock();
      now();
      guard.lock();
    }
  }

  // False when no thread could be had: nothing is done.
  bool request(std::chrono::milliseconds delay, std::function<void()> what) {
    std::lock_guard<std::mutex> guard(lock);
    at = std::chrono::steady_clock::now() + delay;
    due = true;
    work = std::move(what);
    if (!started) {
      try {
        std::thread([this] { run(); }).detach();
        started = true;
      } catch (const std::system_error&) {
        due = false;
        return false;
      }
    }
    wake.notify_one();
    return true;
  }
};

}  // namespace

void ReturnFreedMemorySoon(int delayMilliseconds) {
  static Later* later = new Later;  // its thread runs until the process ends
  if (!later->request(std::chrono::milliseconds(delayMilliseconds), ReturnFreedMemory))
    ReturnFreedMemory();  // no thread to be had: at once
}

void ReleaseCachesLater(std::chrono::milliseconds delay, std::function<void()> release) {
  static Later* later = new Later;  // its thread runs until the process ends
  // The memory goes back a moment later, with what the process's helper
  // threads still let go of.
  later->request(delay, [release = std::move(release)] {
    release();
    // What the release freed on this thread is not held in its cache.
    ReturnThreadMemory();
    ReturnFreedMemorySoon();
  });
}

}  // namespace zv::memory
