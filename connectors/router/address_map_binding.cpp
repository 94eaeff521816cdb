// Binding the address map front.
#include "connectors/router/address_map_binding.h"

#include <atomic>

#include "common/provider_failures.h"
#include "common/settings/tables/root.h"
#include "connectors/queue/message_context.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "providers/interfaces/address_map/address_map_records.h"

namespace zv::router {
namespace {

using AddressMapGetFunction = int (*)(AddressMapRecord*);

std::atomic<void*> g_library{nullptr};
std::atomic<AddressMapGetFunction> g_get{nullptr};
std::string g_failure;
thread_local std::string t_lookupFailure;

}  // namespace

bool LoadAddressMap() {
  if (g_library.load()) return true;
  const std::string folder = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (folder.empty()) {
    g_failure = "no Application Directory is set";
    return false;
  }
  void* library = zv::loader::load(zv::path::join(folder, "ZVAIAM.DLL"));
  if (!library) {
    g_failure = zv::loader::lastErrorText();
    return false;
  }
  // A front that could load no backend answers every call with 0.
  std::string reason;
  if (zv::providers::ProviderFailureCount(library, &reason) > 0) {
    g_failure = reason.empty() ? "ZVAIAM has no backend" : reason;
    zv::loader::unload(library);
    return false;
  }
  g_get = reinterpret_cast<AddressMapGetFunction>(zv::loader::symbol(library, "AddressMapGet"));
  g_library = library;
  if (!g_get.load()) g_failure = "ZVAIAM has no AddressMapGet";
  return g_get.load() != nullptr;
}

void FreeAddressMap() {
  g_get = nullptr;
  if (void* library = g_library.exchange(nullptr)) zv::loader::unload(library);
}

bool AddressMapLoaded() { return g_get.load() != nullptr; }

std::string AddressMapLoadFailure() { return g_failure; }

std::string LastLookupFailure() { return t_lookupFailure; }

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
  const int failuresBefore = zv::providers::ProviderFailureCount(library);
  const int found = get(&record);
  // A map that could not be read is no answer: the address may be ours.
  std::string reason;
  if (found < 0 || (found != 1 && zv::providers::ProviderFailureCount(library, &reason) > failuresBefore)) {
    t_lookupFailure = reason.empty() ? "the address map could not be read" : reason;
    failed = true;
    return {};
  }
  if (found != 1) return {};
  return std::string(zv::queue::FieldText(record.DestinationAddress));
}

}  // namespace zv::router
