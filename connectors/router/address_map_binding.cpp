// Binding the address map front and the SMTP front's domains.
#include "connectors/router/address_map_binding.h"

#include <atomic>
#include <mutex>

#include "common/provider_failures.h"
#include "common/settings/tables/root.h"
#include "connectors/queue/message_context.h"
#include "connectors/router/recipient_routes.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::router {
namespace {

using AddressMapGetFunction = int (*)(AddressMapRecord*);
using DomainGetFunction = int (*)(SMTPDomainRecord*);

std::atomic<void*> g_library{nullptr};
std::atomic<AddressMapGetFunction> g_get{nullptr};
std::string g_failure;
// One text per thread, so concurrent lookups do not overwrite each other's reason. It is replaced
// when a front is asked, but a lookup that returns early for an overlong name leaves the older
// text, so read it only when failed was set.
thread_local std::string t_lookupFailure;

// Held only while ZVAISM is being loaded; once g_domainGet is set, KnownDomain() goes past it
// without locking.
std::mutex g_domainsLoading;
std::atomic<void*> g_domainLibrary{nullptr};
std::atomic<DomainGetFunction> g_domainGet{nullptr};

// A front of the application directory with its backend; null, with why
// in failure, when it cannot be loaded or has no backend.
void* loadFront(const char* fileName, std::string& failure) {
  const std::string folder = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (folder.empty()) {
    failure = "no Application Directory is set";
    return nullptr;
  }
  void* library = zv::loader::load(zv::path::join(folder, fileName));
  if (!library) {
    failure = zv::loader::lastErrorText();
    return nullptr;
  }
  // A front that could load no backend answers every call with 0.
  std::string reason;
  // Any failure counted right after loading means the front has no backend. It is unloaded again,
  // so the caller keeps no handle and a later call can try afresh.
  if (zv::providers::ProviderFailureCount(library, &reason) > 0) {
    failure = reason.empty() ? std::string(fileName) + " has no backend" : reason;
    zv::loader::unload(library);
    return nullptr;
  }
  return library;
}

// A call of a front that got no answer (a table that cannot be read): why,
// or "" when the call was answered.
std::string unanswered(void* library, int failuresBefore, int found, const char* what) {
  std::string reason;
  // A result of 0 alone is ambiguous, so the front's failure count decides. With a count of 3
  // before the call, 0 found and 3 after it means no such record; 0 found and 4 after it means the
  // table was not read. A negative result is a failure whatever the count.
  if (found < 0 || (found != 1 && zv::providers::ProviderFailureCount(library, &reason) > failuresBefore))
    return reason.empty() ? std::string(what) + " could not be read" : reason;
  return {};
}

}  // namespace

bool LoadAddressMap() {
  if (g_library.load()) return true;
  void* library = loadFront("ZVAIAM.DLL", g_failure);
  if (!library) return false;
  g_get = reinterpret_cast<AddressMapGetFunction>(zv::loader::symbol(library, "AddressMapGet"));
  g_library = library;
  if (!g_get.load()) g_failure = "ZVAIAM has no AddressMapGet";
  return g_get.load() != nullptr;
}

void FreeAddressMap() {
  // The function pointer is cleared before its library is unloaded, as it points into that
  // library. exchange() hands out each handle once, so a second call unloads nothing.
  g_get = nullptr;
  if (void* library = g_library.exchange(nullptr)) zv::loader::unload(library);
  g_domainGet = nullptr;
  if (void* library = g_domainLibrary.exchange(nullptr)) zv::loader::unload(library);
}

bool AddressMapLoaded() { return g_get.load() != nullptr; }

std::string AddressMapLoadFailure() { return g_failure; }

std::string LastLookupFailure() { return t_lookupFailure; }

// failed is set but never cleared here, so the caller must start it at false and can then carry it
// through several lookups. An empty result with failed unset means that no mapping exists.
std::string MappedDestination(const std::string& address, bool& failed) {
  const AddressMapGetFunction get = g_get.load();
  if (!get) {
    t_lookupFailure = "the address map provider ZVAIAM is not loaded";
    failed = true;
    return {};
  }
  AddressMapRecord record{};
  const std::string source = "[SMTP:" + address + "]";
  if (source.size() >= sizeof record.SourceAddress) return {};
  zv::queue::SetFieldText(record.SourceAddress, source);
  record.Status = -1;
  void* library = g_library.load();
  // Has to be taken before the call: unanswered() compares it with the count afterwards.
  const int failuresBefore = zv::providers::ProviderFailureCount(library);
  const int found = get(&record);
  // A map that could not be read is no answer: the address may be ours.
  t_lookupFailure = unanswered(library, failuresBefore, found, "the address map");
  if (!t_lookupFailure.empty()) {
    failed = true;
    return {};
  }
  if (found != 1) return {};
  return std::string(zv::queue::FieldText(record.DestinationAddress));
}

// The reverse lookup reports no failure: an unloaded front, an overlong destination, a table that
// was not read and a missing mapping all give "".
std::string MappedSource(const std::string& destination) {
  const AddressMapGetFunction get = g_get.load();
  AddressMapRecord record{};
  if (!get || destination.size() >= sizeof record.DestinationAddress) return {};
  zv::queue::SetFieldText(record.DestinationAddress, destination);
  record.Status = -1;
  if (get(&record) != 1) return {};
  return PlainAddress(std::string(zv::queue::FieldText(record.SourceAddress)));
}

bool KnownDomain(const std::string& domain, bool& failed) {
  if (!g_domainGet.load()) {
    std::lock_guard<std::mutex> hold(g_domainsLoading);
    // Checked again under the lock, because another thread may have finished loading while this
    // one waited for it.
    if (!g_domainLibrary.load()) {
      std::string why;
      void* library = loadFront("ZVAISM.DLL", why);
      auto get = library ? reinterpret_cast<DomainGetFunction>(zv::loader::symbol(library, "SMTPDomainGet")) : nullptr;
      // Nothing is stored on failure, so each later call tries to load the front again.
      if (!get) {
        if (library) zv::loader::unload(library);
        t_lookupFailure = "the SMTP provider ZVAISM cannot be loaded (" + (library ? "no SMTPDomainGet" : why) + ")";
        failed = true;
        return false;
      }
      // The library is stored before the function: a thread that finds g_domainGet set skips the
      // lock and relies on g_domainLibrary being there.
      g_domainLibrary = library;
      g_domainGet = get;
    }
  }
  SMTPDomainRecord record{};
  // An empty or overlong name is simply not known and leaves failed alone. The front is loaded
  // before this check, so a load failure is reported for such a name too.
  if (domain.empty() || domain.size() >= sizeof record.DomainName) return false;
  zv::queue::SetFieldText(record.DomainName, domain);
  record.Status = 1;
  record.RedirectionStatus = -1;
  void* library = g_domainLibrary.load();
  const int failuresBefore = zv::providers::ProviderFailureCount(library);
  const int found = g_domainGet.load()(&record);
  t_lookupFailure = unanswered(library, failuresBefore, found, "the SMTP domains");
  if (!t_lookupFailure.empty()) {
    failed = true;
    return false;
  }
  return found == 1;
}

}  // namespace zv::router
