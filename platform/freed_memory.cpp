// Giving freed memory back: jemalloc's purge when it is linked in, the C
// library's trim otherwise.
#include "platform/freed_memory.h"

#include <malloc.h>

#include <cstddef>
#include <cstdio>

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

}  // namespace zv::memory
