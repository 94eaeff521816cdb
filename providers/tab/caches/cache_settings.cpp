// Reading the cache settings.
#include "providers/tab/caches/cache_settings.h"

#include "common/registry_access.h"
#include "platform/home.h"

namespace zv::tab {

namespace {

constexpr char kProvidersKey[] = ZV_ROOT_KEY "\\Providers";

uint32_t dword(const char* name, uint32_t fallback) {
  uint32_t value = fallback;
  return ReadRegistryDword(kProvidersKey, name, &value) ? value : fallback;
}

}  // namespace

bool ProcessCachesTables() { return zv::home::isSuiteProgram() && dword("Cache Mode", 0) == 1; }

TableCacheSettings ReadTableCacheSettings() {
  TableCacheSettings settings;
  settings.enabled = ProcessCachesTables();
  settings.refreshSeconds = dword("Cache Refresh Frequency", 60);
  return settings;
}

}  // namespace zv::tab
