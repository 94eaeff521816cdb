// Loading the list backend and calling it by export name.
#include "connectors/list/ls_provider.h"

#include <atomic>
#include <cstdio>

#include "common/registry_access.h"
#include "connectors/list/ls_settings.h"
#include "platform/loader.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::lists {
namespace {

constexpr const char* kProviderKey = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\LS\\Providers\\Configuration";

std::atomic<void*> g_library{nullptr};

template <class Record>
int call(const char* exportName, Record& record) {
  void* module = g_library.load();
  if (!module) return 0;
  auto function = reinterpret_cast<int (*)(Record*)>(zv::loader::symbol(module, exportName));
  return function ? function(&record) : 0;
}

}  // namespace

int LoadListProvider() {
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
  if (library[0] && folder[0] && zv::names::isValidComponent(library))
    g_library = zv::loader::load(zv::path::join(folder, library));
  if (g_library.load())
    std::printf("Loaded List Server Configuration Provider (%s) for (%s)\n", library, provider);
  else
    std::printf("Unable to Load List Server Configuration Provider\n");
  std::fflush(stdout);
  return 1;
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
