// ZVAISOTD, the file backend of the system options: the two exports that the
// system options front looks up by name.
#include <mutex>

#include "common/event_report.h"
#include "providers/tab/engine/backend_calls.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/system_options/option_file.h"

namespace {

// Once per process before the first call, rather than from a load-time
// constructor that could run before the runtime's own state is set up.
void attachBackend() {
  static std::once_flag attached;
  std::call_once(attached, [] {
    SetLibraryDisplayName("Zelvane System TD Provider");
    zv::tab::LoadConfigurationDirectory();
  });
}

}  // namespace

ZV_EXTERN_C int GetOption(int scope, char* query, char* valueName, char* value) {
  return zv::tab::CallGuarded(attachBackend, [&] {
    return zv::sotd::GetOption(scope, query, valueName, {value, value ? zv::sotd::kOptionValueSize : 0});
  });
}

ZV_EXTERN_C int SetOption(int scope, char* query, char* valueName, char* value) {
  return zv::tab::CallGuarded(attachBackend, [&] { return zv::sotd::SetOption(scope, query, valueName, value); });
}
