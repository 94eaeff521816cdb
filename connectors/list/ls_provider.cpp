// Loading the list backend and calling it by export name.
#include "connectors/list/ls_provider.h"

#include <atomic>
#include <cstdio>

#include "common/provider_failures.h"
#include "common/settings/tables/configuration_area.h"
#include "common/settings/tables/list_backend.h"
#include "common/settings/tables/root.h"
#include "connectors/list/ls_settings.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::lsc {
namespace {

// The list front's configuration area (CONNECTORS\LS\Providers\Configuration).
constexpr std::string_view kArea = "Connectors\\LS";

// Shared by all threads; null while no backend is loaded. The atomic guards only the pointer, not
// a call in progress, which is why StopListConnector waits for the delivery threads before it
// calls FreeListProvider.
std::atomic<void*> g_library{nullptr};
// One text per thread, so delivery threads don't overwrite each other's reason. A successful call
// leaves the old text in place: it is meaningful only right after a -1.
thread_local std::string t_failure;

template <class Record>
int call(const char* exportName, Record& record) {
  void* module = g_library.load();
  if (!module) {
    t_failure = "no list server configuration provider is loaded";
    return -1;
  }
  // The cast is unchecked: Record has to be the very type the named export expects, which the
  // one-line wrappers at the end of the file see to.
  auto function = reinterpret_cast<int (*)(Record*)>(zv::loader::symbol(module, exportName));
  if (!function) {
    t_failure = std::string("the list server configuration provider has no ") + exportName;
    return -1;
  }
  // An export can return 0 for "not found" and also after a failed read; the module's failure
  // count tells them apart. With 4 failures before the call, a 0 with the count still at 4 stays
  // 0, while a 0 with the count at 5 becomes -1. A result of 1 is taken as it is, without looking
  // at the count.
  const int failuresBefore = zv::providers::ProviderFailureCount(module);
  const int result = function(&record);
  if (result == 1) return 1;
  std::string reason;
  if (result < 0 || zv::providers::ProviderFailureCount(module, &reason) > failuresBefore) {
    t_failure = reason.empty() ? std::string(exportName) + " of the list server configuration provider failed" : reason;
    return -1;
  }
  return result;
}

}  // namespace

std::string LastListProviderFailure() { return t_failure; }

int LoadListProvider(std::string* failure) {
  if (g_library.load()) return 1;
  const std::string provider = zv::settings::readText(zv::settings::configuration_area::CurrentProvider, kArea);
  std::string library;
  // The provider name becomes part of a settings key, so it is used only as a single valid name;
  // otherwise library stays empty and the chain below reports it.
  if (!provider.empty() && zv::names::isValidComponent(provider))
    library = zv::settings::readText(zv::settings::list_backend::ProviderDLL, provider);
  const std::string folder = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  // The library name comes from the registry: only a file of the application folder is loaded.
  std::string why;
  if (folder.empty())
    why = "no Application Directory is set";
  else if (library.empty() || !zv::names::isValidComponent(library))
    why = "no Provider DLL is named for the provider (" + provider + ") under " +
          zv::settings::keyOf(zv::settings::configuration_area::CurrentProvider, kArea);
  else if (!(g_library = zv::loader::load(zv::path::join(folder, library))))
    why = std::string(library) + " cannot be loaded: " + zv::loader::lastErrorText();
  if (g_library.load())
    std::printf("Loaded List Server Configuration Provider (%s) for (%s)\n", library.c_str(), provider.c_str());
  else
    std::printf("Unable to Load List Server Configuration Provider\n");
  std::fflush(stdout);
  // Empty after a successful load. When the backend was already loaded, the early return leaves
  // the caller's text untouched.
  if (failure) *failure = why;
  return g_library.load() ? 1 : 0;
}

void FreeListProvider() {
  // The exchange hands the handle to one caller only, so a second or concurrent call finds null
  // and the library is not unloaded twice.
  if (void* module = g_library.exchange(nullptr)) zv::loader::unload(module);
}

bool ListProviderLoaded() { return g_library.load() != nullptr; }

bool MemberFindBound() {
  void* module = g_library.load();
  return module && zv::loader::symbol(module, "ListMemberFindFirst") &&
         zv::loader::symbol(module, "ListMemberFindNext");
}

bool ListMemberExportBound(const char* exportName) {
  void* module = g_library.load();
  return module && zv::loader::symbol(module, exportName);
}

int LookupListRecord(ListRecord& record) { return call("ListGet", record); }
int ListMemberFindFirst(ListMemberRecord& record) { return call("ListMemberFindFirst", record); }
int ListMemberFindNext(ListMemberRecord& record) { return call("ListMemberFindNext", record); }
int ListMemberGet(ListMemberRecord& record) { return call("ListMemberGet", record); }
int ListMemberAdd(ListMemberRecord& record) { return call("ListMemberAdd", record); }
int ListMemberRemove(ListMemberRecord& record) { return call("ListMemberRemove", record); }

}  // namespace zv::lsc
