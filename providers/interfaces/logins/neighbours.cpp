// Loading and calling the neighbouring fronts.
#include "providers/interfaces/logins/neighbours.h"

#include <cstring>

#include "common/option_provider.h"
#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::loginfront {

namespace {

using DomainCall = int (*)(SMTPDomainRecord*);
using MapCall = int (*)(AddressMapRecord*);

// Plain pointers, so nothing needs initialising before the library's
// constructor runs.
struct Loaded {
  void* smtp = nullptr;
  void* addressMaps = nullptr;
  DomainCall domainFindFirst = nullptr;
  DomainCall domainFindNext = nullptr;
  MapCall addressMapAdd = nullptr;
};
constinit Loaded loaded{};

template <typename Function>
Function exportOf(void* library, const char* name) {
  return library ? reinterpret_cast<Function>(zv::loader::symbol(library, name)) : nullptr;
}

}  // namespace

void* LoadFromApplicationDirectory(const char* libraryName) {
  const std::string applicationDirectory = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (applicationDirectory.empty()) return nullptr;
  return zv::loader::load(zv::path::join(zv::path::toNative(applicationDirectory), libraryName));
}

void LoadNeighbours() {
  zv::options::Load();
  loaded.smtp = LoadFromApplicationDirectory("ZVAISM.DLL");
  loaded.domainFindFirst = exportOf<DomainCall>(loaded.smtp, "SMTPDomainFindFirst");
  loaded.domainFindNext = exportOf<DomainCall>(loaded.smtp, "SMTPDomainFindNext");
  loaded.addressMaps = LoadFromApplicationDirectory("ZVAIAM.DLL");
  loaded.addressMapAdd = exportOf<MapCall>(loaded.addressMaps, "AddressMapAdd");
}

void UnloadNeighbours() {
  zv::options::Unload();
  for (void* library : {loaded.smtp, loaded.addressMaps})
    if (library != nullptr) zv::loader::unload(library);
  loaded = Loaded{};
}

int SMTPDomainFindFirst(SMTPDomainRecord& record) {
  return loaded.domainFindFirst ? loaded.domainFindFirst(&record) : 0;
}

int SMTPDomainFindNext(SMTPDomainRecord& record) {
  return loaded.domainFindNext ? loaded.domainFindNext(&record) : 0;
}

int AddressMapAdd(AddressMapRecord& record) { return loaded.addressMapAdd ? loaded.addressMapAdd(&record) : 0; }

}  // namespace zv::loginfront
