// Whether this process keeps tables in memory, and how often it looks for a
// newer file. Only the suite's own programs (executable name starting "zv")
// cache, and only when `Cache Mode` is 1; tools, the console and other hosts
// always read the file. Both values live under SOFTWARE\Zelvane\Zelvane\Providers
// and are read when a backend library is loaded.
#pragma once

#include <cstdint>

namespace zv::tab {

struct TableCacheSettings {
  bool enabled = false;          // this process caches
  uint32_t refreshSeconds = 60;  // `Cache Refresh Frequency`: seconds between freshness checks
  int mutexWaitMs = 20000;       // longest wait for the table's named mutex
};

// `Cache Mode` 1 in one of the suite's own programs.
bool ProcessCachesTables();
// The settings of this process, read now.
TableCacheSettings ReadTableCacheSettings();

}  // namespace zv::tab
