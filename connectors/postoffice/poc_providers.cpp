// Loading the connector's providers and calling them by export name.
#include "connectors/postoffice/poc_providers.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "common/registry_access.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::postoffice {
namespace {

std::atomic<void*> g_postoffice{nullptr};
std::atomic<void*> g_smtp{nullptr};
std::atomic<void*> g_addressMap{nullptr};

void* loadFromApplicationDirectory(const char* fileName) {
  char folder[1024] = "";
  GetApplicationDirectory(folder);
  if (!folder[0]) return nullptr;
  return zv::loader::load(zv::path::join(folder, fileName));
}

template <class Record>
int call(const std::atomic<void*>& library, const char* exportName, Record& record) {
  void* module = library.load();
  if (!module) return 0;
  auto function = reinterpret_cast<int (*)(Record*)>(zv::loader::symbol(module, exportName));
  return function ? function(&record) : 0;
}

void release(std::atomic<void*>& library) {
  if (void* module = library.exchange(nullptr)) zv::loader::unload(module);
}

}  // namespace

int LoadConnectorProviders() {
  if (!g_postoffice.load()) g_postoffice = loadFromApplicationDirectory("ZVAIPO.DLL");
  if (g_postoffice.load())
    std::printf("Loaded Postoffice Configuration Provider (%s)\n", "ZVAIPO.DLL");
  else
    std::printf("Unable to Load Postoffice Configuration Provider\n");
  if (!g_smtp.load()) g_smtp = loadFromApplicationDirectory("ZVAISM.DLL");
  std::printf(g_smtp.load() ? "Loaded SMTP Configuration Provider\n" : "Unable to Load Configuration Provider\n");
  if (!g_addressMap.load()) g_addressMap = loadFromApplicationDirectory("ZVAIAM.DLL");
  std::printf(g_addressMap.load() ? "Loaded Address Map Provider\n" : "Unable to Load Address Map Provider\n");
  std::fflush(stdout);
  return 1;
}

void FreeConnectorProviders() {
  release(g_postoffice);
  release(g_smtp);
  release(g_addressMap);
}

bool PostofficeProviderLoaded() { return g_postoffice.load() != nullptr; }
bool SMTPProviderLoaded() { return g_smtp.load() != nullptr; }
bool GroupMemberFindBound() {
  void* module = g_postoffice.load();
  return module && zv::loader::symbol(module, "GroupMemberFindFirst") &&
         zv::loader::symbol(module, "GroupMemberFindNext");
}

int PostofficeGet(PostofficeRecord& record) { return call(g_postoffice, "PostofficeGet", record); }
int MailboxGet(MailboxRecord& record) { return call(g_postoffice, "MailboxGet", record); }
int GroupGet(GroupRecord& record) { return call(g_postoffice, "GroupGet", record); }
int GroupMemberFindFirst(GroupMemberRecord& record) { return call(g_postoffice, "GroupMemberFindFirst", record); }
int GroupMemberFindNext(GroupMemberRecord& record) { return call(g_postoffice, "GroupMemberFindNext", record); }
int SMTPDomainGet(SMTPDomainRecord& record) { return call(g_smtp, "SMTPDomainGet", record); }
int AddressMapGet(AddressMapRecord& record) { return call(g_addressMap, "AddressMapGet", record); }

}  // namespace zv::postoffice
