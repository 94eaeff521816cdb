// ADDRESS-MAP.TAB kept in memory (the table caches of providers/tab/caches,
// machine-wide mutex "ADDRESS-MAP") by the suite's service programs, which
// look a map up for every delivered recipient.
//
// Whether this process caches is decided when the backend starts. In a
// caching process Get and the finds answer from the cache; a find whose
// query Status is -5 asks for the cache in any process, loading it on that
// first use. Writes never go through it.
#pragma once

#include <cstddef>
#include <optional>

#include "providers/tab/caches/cache_settings.h"
#include "providers/tab/caches/table_cache.h"

namespace zv::amtd {

// At backend start.
void StartAddressMapCache(const zv::tab::TableCacheSettings& settings);
// True when this process caches the table.
bool ProcessCachesAddressMaps();
// Loads the cache now when it is not loaded yet, whatever the process decided.
void StartAddressMapCacheOnDemand();
// The index of the first cached line from `from` on that `visit` accepts;
// nothing when none does, the cache is not loaded or its mutex timed out.
std::optional<size_t> FindInAddressMapCache(size_t from, const zv::tab::TableCache::LineVisitor& visit);

}  // namespace zv::amtd
