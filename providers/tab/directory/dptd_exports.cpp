// ZVAIDPTD, the tab-delimited directory backend: the exports that the
// directory front looks up by name. Each converts its pointers and calls the
// C++ function of the same name.
#include <cstdint>
#include <mutex>

#include "common/event_report.h"
#include "providers/interfaces/directory/directory_records.h"
#include "providers/tab/directory/directory_table.h"
#include "providers/tab/engine/backend_calls.h"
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

}  // namespace

ZV_TAB_RECORD_FAMILY(zv::dptd, Directory, DirectoryRecord)
ZV_TAB_RECORD_EXPORT(zv::dptd, GetLength, DirectoryRecord)

ZV_EXTERN_C int SetPosition(int32_t* position) {
  return zv::tab::CallWithRecord(attachBackend, position, [](int32_t& p) { return zv::dptd::SetPosition(p); });
}

// Enumerations need no clean-up here.
ZV_EXTERN_C int DirectoryFindClose(DirectoryRecord*) { return 1; }
