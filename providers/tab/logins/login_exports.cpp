// ZVAIAUTD, the tab-delimited login backend: the flat exports that the login
// front looks up by name. Each checks its pointers and calls the C++
// function of the same name through the shared frame.
#include <mutex>

#include "common/event_report.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/tab/caches/cache_settings.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/logins/login_table.h"

namespace {

// Once per process before the first call rather than from a load-time
// constructor, which could run before the static state of the runtime it
// calls has been set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Authentication TD Provider");
    zv::logins::StartLoginBackend(zv::tab::ReadTableCacheSettings());
  });
}

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::logins, Login, LoginRecord)
