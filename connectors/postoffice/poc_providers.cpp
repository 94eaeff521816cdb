// Loading the connector's providers and calling them by export name.
#include "connectors/postoffice/poc_providers.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "common/provider_failures.h"
#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::poc {
namespace {

// A null library means not loaded. The atomic protects only the pointer, not the module behind it:
// a thread that has read it may still be inside an export, so deliveries must have ended before
// release() unloads the library.
struct Provider {
  const char* fileName;
  std::atomic<void*> library{nullptr};
};

Provider g_postoffice{"ZVAIPO.DLL"};
Provider g_smtp{"ZVAISM.DLL"};
Provider g_addressMap{"ZVAIAM.DLL"};

// One reason per thread, so that parallel deliveries do not overwrite each other's. A successful
// call leaves the old text in place, which makes it meaningful only right after a -1.
thread_local std::string t_failure;

// Loads the provider; "" when it is there with a backend, else why not.
std::string load(Provider& provider) {
  if (provider.library.load()) return {};
  const std::string folder = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (folder.empty()) return std::string(provider.fileName) + ": no Application Directory is set";
  void* library = zv::loader::load(zv::path::join(folder, provider.fileName));
  if (!library) return std::string(provider.fileName) + " cannot be loaded: " + zv::loader::lastErrorText();
  // Stored before the backend check, so that FreeConnectorProviders also unloads a library that is
  // reported as failed below.
  provider.library = library;
  // A front that could load no backend answers every call with 0.
  std::string reason;
  if (zv::providers::ProviderFailureCount(library, &reason) > 0)
    return reason.empty() ? std::string(provider.fileName) + " has no backend" : reason;
  return {};
}

// Record must be the type the named export expects, because the cast below cannot check it. The
// export is looked up anew each time, so no function pointer outlives an unloaded library.
template <class Record>
int call(const Provider& provider, const char* exportName, Record& record) {
  void* module = provider.library.load();
  if (!module) {
    t_failure = std::string(provider.fileName) + " is not loaded";
    return -1;
  }
  auto function = reinterpret_cast<int (*)(Record*)>(zv::loader::symbol(module, exportName));
  if (!function) {
    t_failure = std::string(provider.fileName) + " has no " + exportName;
    return -1;
  }
  // A plain 0 can mean "not found" or a failed read, and only the failure count tells them apart.
  // With a count of 3 before the call, a result of 0 and a count of 4 after it become -1, while a
  // count still at 3 lets the 0 through.
  const int failuresBefore = zv::providers::ProviderFailureCount(module);
  const int result = function(&record);
  if (result == 1) return 1;
  std::string reason;
  if (result < 0 || zv::providers::ProviderFailureCount(module, &reason) > failuresBefore) {
    t_failure = reason.empty() ? std::string(exportName) + " of " + provider.fileName + " failed" : reason;
    return -1;
  }
  return result;
}

// The exchange hands the pointer to one caller only, so a repeated release finds null and does not
// unload twice.
void release(Provider& provider) {
  if (void* module = provider.library.exchange(nullptr)) zv::loader::unload(module);
}

}  // namespace

// Tries all three even after one has failed, so that failure names every missing provider at once,
// joined with "; ". Providers that did load stay loaded when the result is 0; the caller has to
// free them.
int LoadConnectorProviders(std::string* failure) {
  std::string missing;
  const std::string postoffice = load(g_postoffice);
  if (postoffice.empty())
    std::printf("Loaded Postoffice Configuration Provider (%s)\n", "ZVAIPO.DLL");
  else
    std::printf("Unable to Load Postoffice Configuration Provider\n");
  const std::string smtp = load(g_smtp);
  std::printf(smtp.empty() ? "Loaded SMTP Configuration Provider\n" : "Unable to Load Configuration Provider\n");
  const std::string addressMap = load(g_addressMap);
  std::printf(addressMap.empty() ? "Loaded Address Map Provider\n" : "Unable to Load Address Map Provider\n");
  std::fflush(stdout);
  for (const std::string* why : {&postoffice, &smtp, &addressMap})
    if (!why->empty()) missing += (missing.empty() ? "" : "; ") + *why;
  if (failure) *failure = missing;
  return missing.empty() ? 1 : 0;
}

void FreeConnectorProviders() {
  release(g_postoffice);
  release(g_smtp);
  release(g_addressMap);
}

bool PostofficeProviderLoaded() { return g_postoffice.library.load() != nullptr; }
bool SMTPProviderLoaded() { return g_smtp.library.load() != nullptr; }
// Looks the exports up without calling them; false as well when the library is not loaded.
bool GroupMemberFindBound() {
  void* module = g_postoffice.library.load();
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

std::string LastProviderFailure() { return t_failure; }

}  // namespace zv::poc
