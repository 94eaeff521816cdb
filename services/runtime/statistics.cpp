// Statistics counters in the registry.
#include "services/runtime/statistics.h"

#include <atomic>

#include "common/registry_access.h"
#include "common/settings/tables/root.h"
#include "services/runtime/framework_output.h"

namespace zv::runtime {

namespace {

std::atomic<int> StatisticsWarningShown{0};

// A counter that already holds the value is not written again: a write
// replaces the key's file and waits for the disk, and a program started
// for every message sets the same totals each time.
int writeCounter(const char* registryPath, const char* valueName, uint32_t value) {
  uint32_t stored = 0;
  if (ReadRegistryDword(registryPath, valueName, &stored) == 1 && stored == value) return 1;
  return WriteRegistryDword(registryPath, valueName, value);
}

}  // namespace

int SetStatisticCounter(const char* registryPath, const char* valueName, uint32_t value) {
  if (zv::settings::readNumber(zv::settings::root::UpdateStatistics) != 1) return 1;
  if (!writeCounter(registryPath, valueName, value) && StatisticsWarningShown.exchange(1) == 0) {
    FrameworkDebugLog(
        "ZV-IXXXX: Unable to save queue statistics for service. The service account may not have permission to "
        "write to the registry path %s.\n",
        registryPath);
  }
  return 1;
}

int SetStatisticCounterWhen(bool enabled, const char* registryPath, const char* valueName, uint32_t value) {
  if (enabled) writeCounter(registryPath, valueName, value);
  return 1;
}

}  // namespace zv::runtime
