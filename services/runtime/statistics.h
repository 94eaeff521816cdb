// Statistics counters written back to a service's registry key, only while
// "Update Statistics" is 1. A failed write is told once per process.
#pragma once

#include <cstdint>

namespace zv::runtime {

// Always 1.
int SetStatisticCounter(const char* registryPath, const char* valueName, uint32_t value);
// For a component with a statistics switch of its own and no debug writer:
// writes the counter only when enabled; a failed write is ignored. 1.
int SetStatisticCounterWhen(bool enabled, const char* registryPath, const char* valueName, uint32_t value);

}  // namespace zv::runtime
