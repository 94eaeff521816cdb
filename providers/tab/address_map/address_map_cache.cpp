// The address map table's cache.
#include "providers/tab/address_map/address_map_cache.h"

#include <atomic>
#include <mutex>

namespace zv::amtd {

namespace {

// Never destroyed: lookups may still run while the library's statics go.
zv::tab::TableCache& cache() {
  static zv::tab::TableCache* addressMapCache = new zv::tab::TableCache("ADDRESS-MAP", "ADDRESS-MAP");
  return *addressMapCache;
}

// Atomic because lookups read it without taking settingsMutex(), which guards startSettings alone.
std::atomic<bool> processCaches{false};

std::mutex& settingsMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
zv::tab::TableCacheSettings startSettings;

}  // namespace

void StartAddressMapCache(const zv::tab::TableCacheSettings& settings) {
  {
    std::lock_guard lock(settingsMutex());
    startSettings = settings;
  }
  processCaches = settings.enabled;
  cache().start(settings);
}

bool ProcessCachesAddressMaps() { return processCaches; }

void StartAddressMapCacheOnDemand() {
  if (cache().inUse()) return;
  zv::tab::TableCacheSettings settings;
  {
    std::lock_guard lock(settingsMutex());
    // Copied out so that the lock is not held while the cache loads. Before StartAddressMapCache
    // has run, these are the default settings.
    settings = startSettings;
  }
  cache().startOnDemand(settings);
}

// Lines are tested under the cache's own rules, so a visitor has to deal with empty lines itself,
// as both callers in the table do.
std::optional<size_t> FindInAddressMapCache(size_t from, const zv::tab::TableCache::LineVisitor& visit) {
  return cache().find(from, visit);
}

}  // namespace zv::amtd
