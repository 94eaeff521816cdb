// ZVAIAMTD, the tab-delimited address map backend: the exports that the
// address map front and the list server connector look up by name. Each
// converts its pointers and calls the C++ function of the same name.
#include <mutex>

#include "common/event_report.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/tab/address_map/address_map_cache.h"
#include "providers/tab/address_map/address_map_table.h"
#include "providers/tab/caches/cache_settings.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"

namespace {

// Once per process before the first call, rather than from a load-time
// constructor that could run before the runtime's own state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Address Map TD Provider");
    zv::tab::LoadConfigurationDirectory();
    zv::amtd::StartAddressMapCache(zv::tab::ReadTableCacheSettings());
  });
}

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::amtd, AddressMap, AddressMapRecord)
