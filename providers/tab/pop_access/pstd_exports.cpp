// ZVAIPSTD, the tab-delimited POP access backend: the flat exports that the
// POP access front looks up by name. Each converts its pointers and calls
// the C++ function of the same name.
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/pop_access/pop_access_table.h"

namespace {

// Once per process before the first call, not from a load-time constructor
// that could run before the runtime's own static state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane POP TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

template <typename Call>
int withRecord(POPAccessRecord* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

}  // namespace

ZV_EXTERN_C int POPAccessAdd(POPAccessRecord* record) {
  return withRecord(record, [](POPAccessRecord& r) { return zv::pstd::POPAccessAdd(r); });
}
ZV_EXTERN_C int POPAccessRemove(POPAccessRecord* record) {
  return withRecord(record, [](POPAccessRecord& r) { return zv::pstd::POPAccessRemove(r); });
}
ZV_EXTERN_C int POPAccessEdit(POPAccessRecord* match, POPAccessRecord* values) {
  if (values == nullptr) return 0;
  return withRecord(match, [values](POPAccessRecord& m) { return zv::pstd::POPAccessEdit(m, *values); });
}
ZV_EXTERN_C int POPAccessGet(POPAccessRecord* record) {
  return withRecord(record, [](POPAccessRecord& r) { return zv::pstd::POPAccessGet(r); });
}
ZV_EXTERN_C int POPAccessFindFirst(POPAccessRecord* record) {
  return withRecord(record, [](POPAccessRecord& r) { return zv::pstd::POPAccessFindFirst(r); });
}
ZV_EXTERN_C int POPAccessFindNext(POPAccessRecord* record) {
  return withRecord(record, [](POPAccessRecord& r) { return zv::pstd::POPAccessFindNext(r); });
}
