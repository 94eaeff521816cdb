// ZVAIDPTD, the tab-delimited directory backend: the exports that the
// directory front looks up by name. Each converts its pointers and calls the
// C++ function of the same name.
#include <cstdint>
#include <mutex>

#include "common/sysutil.h"
#include "platform/export.h"
#include "providers/interfaces/directory/directory_records.h"
#include "providers/tab/directory/directory_table.h"
#include "providers/tab/engine/table_files.h"

namespace {

// Once per process before the first call, rather than from a load-time
// constructor that could run before the runtime's own state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane Directory TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

template <typename Call>
int guarded(Call call) noexcept {
  try {
    attachBackend();
    return call();
  } catch (...) {
    return 0;
  }
}

}  // namespace

#define ZV_DPTD_RECORD_EXPORT(name)                                  \
  ZV_EXTERN_C int name(DirectoryRecord* record) {                    \
    if (record == nullptr) return 0;                                 \
    return guarded([record] { return zv::dptd::name(*record); });    \
  }

ZV_DPTD_RECORD_EXPORT(DirectoryAdd)
ZV_DPTD_RECORD_EXPORT(DirectoryRemove)
ZV_DPTD_RECORD_EXPORT(DirectoryGet)
ZV_DPTD_RECORD_EXPORT(DirectoryFindFirst)
ZV_DPTD_RECORD_EXPORT(DirectoryFindNext)
ZV_DPTD_RECORD_EXPORT(GetLength)

ZV_EXTERN_C int DirectoryEdit(DirectoryRecord* match, DirectoryRecord* values) {
  if (match == nullptr || values == nullptr) return 0;
  return guarded([match, values] { return zv::dptd::DirectoryEdit(*match, *values); });
}

ZV_EXTERN_C int SetPosition(int32_t* position) {
  if (position == nullptr) return 0;
  return guarded([position] { return zv::dptd::SetPosition(*position); });
}

// Enumerations need no clean-up here.
ZV_EXTERN_C int DirectoryFindClose(DirectoryRecord*) { return 1; }
