// Statistics counters written back to a service's registry key, only while
// "Update Statistics" is 1. A failed write is told once per process.
#pragma once

#include <cstdint>

// Always 1.
int SetStatisticCounter(const char* registryPath, const char* valueName, uint32_t value);
