// Loading the list backend and calling it by export name.
#include "connectors/list/ls_provider.h"

#include <atomic>
#include <cstdio>

#include "common/provider_failures.h"
#include "common/registry_access.h"
#include "connectors/list/ls_settings.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::lists {
namespace {

constexpr const char* kProviderKey = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\LS\\Providers\\Configuration";

std::atomic<void*> g_library{nullptr};
thread_local std::string t_failure;

template <class Record>
int call(const char* exportName, Record& record) {
  void* module = g_library.load();
  if (!module) {
    t_failure = "no list server configuration provider is loaded";
    return -1;
  }
  auto function = reinterpret_cast<int (*)(Record*)>(zv::loader::symbol(module, exportName));
  if (!function) {
    t_failure = std::string("the list server configuration provider has no ") + exportName;
    return -1;
  }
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
  char provider[256] = "";
  char library[512] = "";
  char folder[1024] = "";
  ReadRegistryString(kProviderKey, "Current Provider", provider);
  if (provider[0] && zv::names::isValidComponent(provider)) {
    const std::string subkey = std::string(kProviderKey) + "\\" + provider;
    ReadRegistryString(subkey.c_str(), "Provider DLL", library);
  }
  GetApplicationDirectory(folder);
  // The library name comes from the registry: only a file of the application folder is loaded.
  std::string why;
  if (!folder[0])
    why = "no Application Directory is set";
  else if (!library[0] || !zv::names::isValidComponent(library))
    why = std::string("no Provider DLL is named for the provider (") + provider + ") under " + kProviderKey;
  else if (!(g_library = zv::loader::load(zv::path::join(folder, library))))
    why = std::string(library) + " cannot be loaded: " + zv::loader::lastErrorText();
  if (g_library.load())
    std::printf("Loaded List Server Configuration Provider (%s) for (%s)\n", library, provider);
  else
    std::printf("Unable to Load List Server Configuration Provider\n");
  std::fflush(stdout);
  if (failure) *failure = why;
  return g_library.load() ? 1 : 0;
}

void FreeListProvider() {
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

}  // namespace zv::lists
