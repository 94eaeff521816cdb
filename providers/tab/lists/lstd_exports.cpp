// ZVAILSTD, the tab-delimited list backend: the flat exports that the list
// front and the list server connector look up by name. Each converts its
// pointers and calls the C++ function of the same name.
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/lists/list_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/lists/list_member_table.h"
#include "providers/tab/lists/list_table.h"

namespace {

// Runs once per process before the first call rather than from a load-time
// constructor, which could run before the runtime's static state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane List TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::lstd, List, ListRecord)
ZV_TAB_RECORD_FAMILY(zv::lstd, ListMember, ListMemberRecord)
