// Reading the cache settings.
#include "providers/tab/caches/cache_settings.h"

#include "common/settings/tables/providers.h"
#include "platform/home.h"

namespace zv::tab {

namespace providers = zv::settings::providers;

bool ProcessCachesTables() {
  // In any other program the first test already fails and Cache Mode is not read.
  return zv::home::isSuiteProgram() && zv::settings::readNumber(providers::CacheMode) == 1;
}

TableCacheSettings ReadTableCacheSettings() {
  TableCacheSettings settings;
  settings.enabled = ProcessCachesTables();
  // Read even when caching is off, because startOnDemand uses the interval regardless of enabled.
  settings.refreshSeconds = zv::settings::readNumber(providers::CacheRefreshFrequency);
  return settings;
}

}  // namespace zv::tab
