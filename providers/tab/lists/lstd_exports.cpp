// ZVAILSTD, the tab-delimited list backend: the flat exports that the list
// front and the list server connector look up by name. Each converts its
// pointers and calls the C++ function of the same name.
#include <mutex>

#include "common/sysutil.h"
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

template <typename Record, typename Call>
int withRecord(Record* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

template <typename Record, typename Call>
int withRecords(Record* first, Record* second, Call call) noexcept {
  return zv::tab::CallWithRecords(attachBackend, first, second, call);
}

}  // namespace

#define ZV_LSTD_RECORD_EXPORT(name, Record) \
  ZV_EXTERN_C int name(Record* record) { return withRecord(record, [](Record& r) { return zv::lstd::name(r); }); }
#define ZV_LSTD_EDIT_EXPORT(name, Record)                                                          \
  ZV_EXTERN_C int name(Record* match, Record* values) {                                            \
    return withRecords(match, values, [](Record& m, Record& v) { return zv::lstd::name(m, v); }); \
  }
#define ZV_LSTD_FAMILY(Entity, Record)             \
  ZV_LSTD_RECORD_EXPORT(Entity##Add, Record)       \
  ZV_LSTD_RECORD_EXPORT(Entity##Remove, Record)    \
  ZV_LSTD_EDIT_EXPORT(Entity##Edit, Record)        \
  ZV_LSTD_RECORD_EXPORT(Entity##Get, Record)       \
  ZV_LSTD_RECORD_EXPORT(Entity##FindFirst, Record) \
  ZV_LSTD_RECORD_EXPORT(Entity##FindNext, Record)

ZV_LSTD_FAMILY(List, ListRecord)
ZV_LSTD_FAMILY(ListMember, ListMemberRecord)
