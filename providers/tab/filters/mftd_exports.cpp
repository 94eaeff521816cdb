// ZVAIMFTD, the tab-delimited filter backend: the flat exports that the
// filter front looks up by name. Each converts its pointers and calls the
// C++ function of the same name.
#include <mutex>

#include "common/sysutil.h"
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

template <typename Record, typename Call>
int withRecord(Record* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

template <typename Record, typename Call>
int withRecords(Record* match, Record* values, Call call) noexcept {
  return zv::tab::CallWithRecords(attachBackend, match, values, call);
}

}  // namespace

#define ZV_MFTD_RECORD_EXPORT(name, Record) \
  ZV_EXTERN_C int name(Record* record) { return withRecord(record, [](Record& r) { return zv::mftd::name(r); }); }
#define ZV_MFTD_EDIT_EXPORT(name, Record)                                                          \
  ZV_EXTERN_C int name(Record* match, Record* values) {                                            \
    return withRecords(match, values, [](Record& m, Record& v) { return zv::mftd::name(m, v); }); \
  }
#define ZV_MFTD_FAMILY(Entity, Record)            \
  ZV_MFTD_RECORD_EXPORT(Entity##Add, Record)       \
  ZV_MFTD_RECORD_EXPORT(Entity##Remove, Record)    \
  ZV_MFTD_EDIT_EXPORT(Entity##Edit, Record)        \
  ZV_MFTD_RECORD_EXPORT(Entity##Get, Record)       \
  ZV_MFTD_RECORD_EXPORT(Entity##FindFirst, Record) \
  ZV_MFTD_RECORD_EXPORT(Entity##FindNext, Record)

ZV_MFTD_FAMILY(Filter, FilterRecord)
ZV_MFTD_FAMILY(Criteria, CriteriaRecord)
ZV_MFTD_FAMILY(Action, ActionRecord)
ZV_MFTD_FAMILY(Task, TaskRecord)
