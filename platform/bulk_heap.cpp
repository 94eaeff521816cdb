// The bulk heap: a jemalloc arena created for it, destroyed when empty.
#include "platform/bulk_heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

// Present only in a program linked with jemalloc.
extern "C" int mallctl(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen)
    __attribute__((weak));
extern "C" void* mallocx(size_t size, int flags) __attribute__((weak));
extern "C" void* rallocx(void* ptr, size_t size, int flags) __attribute__((weak));
extern "C" void dallocx(void* ptr, int flags) __attribute__((weak));

namespace zv::memory {
namespace {

// jemalloc's flag encodings.
constexpr int arenaFlag(unsigned arena) { return static_cast<int>((arena + 1) << 20); }
constexpr int tcacheFlag(unsigned tcache) { return static_cast<int>((tcache + 2) << 8); }
constexpr int kNoTcache = static_cast<int>((0u + 1) << 8);

struct Heap {
  std::shared_mutex lock;  // shared by the scopes, whole for a drop
  std::mutex creating;
  std::atomic<unsigned> arena{0};  // 0: none (arena 0 is never a created one)
  std::atomic<uint64_t> drops{0};
};

Heap& heap() {
  static Heap* instance = new Heap;  // used until the process ends
  return *instance;
}

thread_local int depth = 0;
thread_local int flags = 0;  // while in a scope: the arena, and the scope's own cache
thread_local unsigned tcache = 0;
thread_local bool ownTcache = false;

bool available() { return mallctl && mallocx && rallocx && dallocx; }

size_t readSize(const char* name) {
  size_t value = 0;
  size_t length = sizeof value;
  if (mallctl(name, &value, &length, nullptr, 0) != 0) return 0;
  return value;
}

// Caller holds the heap's lock whole (or shared, for a figure only).
size_t liveBytes(unsigned arena) {
  uint64_t epoch = 1;
  size_t length = sizeof epoch;
  mallctl("epoch", &epoch, &length, &epoch, sizeof epoch);
  char name[64];
  std::snprintf(name, sizeof name, "stats.arenas.%u.small.allocated", arena);
  const size_t small = readSize(name);
  std::snprintf(name, sizeof name, "stats.arenas.%u.large.allocated", arena);
  return small + readSize(name);
}

bool statsKept() {
  bool on = false;
  size_t length = sizeof on;
  return mallctl("config.stats", &on, &length, nullptr, 0) == 0 && on;
}

}  // namespace

bool BulkHeapAvailable() {
  static const bool usable = available() && statsKept();
  return usable;
}

BulkHeapScope::BulkHeapScope() {
  if (!BulkHeapAvailable() || depth++ > 0) return;
  Heap& h = heap();
  h.lock.lock_shared();
  unsigned arena = h.arena.load(std::memory_order_acquire);
  if (arena == 0) {
    std::lock_guard<std::mutex> guard(h.creating);
    arena = h.arena.load(std::memory_order_acquire);
    if (arena == 0) {
      unsigned made = 0;
      size_t length = sizeof made;
      if (mallctl("arenas.create", &made, &length, nullptr, 0) == 0) {
        arena = made;
        h.arena.store(made, std::memory_order_release);
      }
    }
  }
  if (arena == 0) return;  // the process's heap then
  // A cache of the scope's own keeps the many small blocks of a parse off
  // the arena's lock; it is emptied when the scope ends.
  size_t length = sizeof tcache;
  ownTcache = mallctl("tcache.create", &tcache, &length, nullptr, 0) == 0;
  flags = arenaFlag(arena) | (ownTcache ? tcacheFlag(tcache) : kNoTcache);
}

BulkHeapScope::~BulkHeapScope() {
  if (!BulkHeapAvailable() || --depth > 0) return;
  if (ownTcache) mallctl("tcache.destroy", nullptr, nullptr, &tcache, sizeof tcache);
  ownTcache = false;
  flags = 0;
  heap().lock.unlock_shared();
}

void* BulkHeapMalloc(size_t size) {
  if (flags) return mallocx(size ? size : 1, flags);
  return std::malloc(size);
}

void* BulkHeapRealloc(void* block, size_t size) {
  if (!block) return BulkHeapMalloc(size);
  if (!rallocx) return std::realloc(block, size);
  return rallocx(block, size ? size : 1, flags ? flags : kNoTcache);
}

void BulkHeapFree(void* block) {
  if (!block) return;
  if (!dallocx) return std::free(block);
  dallocx(block, ownTcache && flags ? tcacheFlag(tcache) : kNoTcache);
}

char* BulkHeapStrdup(const char* text) {
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(BulkHeapMalloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

bool DropBulkHeapIfEmpty() {
  // A scope of this thread holds the heap.
  if (!BulkHeapAvailable() || depth > 0) return false;
  Heap& h = heap();
  // A heap in use by a scope is not empty anyway: no wait for a parse.
  std::unique_lock<std::shared_mutex> whole(h.lock, std::try_to_lock);
  if (!whole.owns_lock()) return false;
  const unsigned arena = h.arena.load(std::memory_order_acquire);
  // Blocks waiting in a thread's cache count as live: a heap is destroyed
  // only when no pointer into it can be left anywhere.
  if (arena == 0 || liveBytes(arena) != 0) return false;
  char name[64];
  std::snprintf(name, sizeof name, "arena.%u.destroy", arena);
  if (mallctl(name, nullptr, nullptr, nullptr, 0) != 0) return false;
  h.arena.store(0, std::memory_order_release);
  h.drops.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

size_t BulkHeapLiveBytes() {
  if (!BulkHeapAvailable()) return 0;
  Heap& h = heap();
  // Inside a scope, this thread holds it already.
  std::unique_lock<std::shared_mutex> whole(h.lock, std::defer_lock);
  if (depth == 0) whole.lock();
  const unsigned arena = h.arena.load(std::memory_order_acquire);
  return arena == 0 ? 0 : liveBytes(arena);
}

uint64_t BulkHeapDrops() { return heap().drops.load(std::memory_order_acquire); }

}  // namespace zv::memory
