// ZVAISVTD, the tab-delimited server backend: the flat exports that the
// server front looks up by name. Each converts its pointers and calls the
// C++ function of the same name.
#include <mutex>

#include "common/event_report.h"
#include "platform/export.h"
#include "providers/interfaces/servers/server_records.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/servers/server_table.h"

namespace {

// Once per process before the first call, not from a load-time constructor
// that could run before the runtime's own static state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Server TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

template <typename Call>
int withRecord(ServerRecord* record, Call call) noexcept {
  return zv::tab::CallWithRecord(attachBackend, record, call);
}

}  // namespace

ZV_EXTERN_C int ServerAdd(ServerRecord* record) {
  return withRecord(record, [](ServerRecord& r) { return zv::svtd::ServerAdd(r); });
}
ZV_EXTERN_C int ServerRemove(ServerRecord* record) {
  return withRecord(record, [](ServerRecord& r) { return zv::svtd::ServerRemove(r); });
}
ZV_EXTERN_C int ServerEdit(ServerRecord* match, ServerRecord* values) {
  if (values == nullptr) return 0;
  return withRecord(match, [values](ServerRecord& m) { return zv::svtd::ServerEdit(m, *values); });
}
ZV_EXTERN_C int ServerGet(ServerRecord* record) {
  return withRecord(record, [](ServerRecord& r) { return zv::svtd::ServerGet(r); });
}
ZV_EXTERN_C int ServerFindFirst(ServerRecord* record) {
  return withRecord(record, [](ServerRecord& r) { return zv::svtd::ServerFindFirst(r); });
}
ZV_EXTERN_C int ServerFindNext(ServerRecord* record) {
  return withRecord(record, [](ServerRecord& r) { return zv::svtd::ServerFindNext(r); });
}
