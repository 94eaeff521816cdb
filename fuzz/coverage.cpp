// The trace-pc callback and its map.
#include "fuzz/coverage.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMapSize = 1u << 20;
unsigned char g_input[kMapSize];
unsigned char g_seen[kMapSize];
size_t g_seenCount = 0;
thread_local uintptr_t t_previous = 0;

}  // namespace

// Threads of the code under test mark the same map; a lost mark between two
// of them only costs a little guidance.
extern "C" __attribute__((no_sanitize_coverage, visibility("default"))) void __sanitizer_cov_trace_pc() {
  const uintptr_t pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  g_input[(pc ^ t_previous) & (kMapSize - 1)] = 1;
  t_previous = pc >> 1;
}

namespace zv::fuzz {

void ResetInputCoverage() { std::memset(g_input, 0, sizeof g_input); }

size_t NewEdges() {
  size_t found = 0;
  for (size_t i = 0; i < kMapSize; ++i) {
    if (g_input[i] && !g_seen[i]) {
      g_seen[i] = 1;
      ++found;
    }
  }
  g_seenCount += found;
  return found;
}

size_t EdgesSeen() { return g_seenCount; }

}  // namespace zv::fuzz
