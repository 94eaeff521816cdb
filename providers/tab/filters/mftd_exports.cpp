// ZVAIMFTD, the tab-delimited filter backend: the flat exports that the
// filter front looks up by name. Each converts its pointers and calls the
// C++ function of the same name.
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/filters/filter_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/filters/criteria_table.h"
#include "providers/tab/filters/filter_action_table.h"
#include "providers/tab/filters/filter_list_table.h"
#include "providers/tab/filters/task_table.h"

namespace {

// Once per process before the first call, not from a load-time constructor
// that could run before the runtime's own static state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Filter TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::mftd, Filter, FilterRecord)
ZV_TAB_RECORD_FAMILY(zv::mftd, Criteria, CriteriaRecord)
ZV_TAB_RECORD_FAMILY(zv::mftd, Action, ActionRecord)
ZV_TAB_RECORD_FAMILY(zv::mftd, Task, TaskRecord)
