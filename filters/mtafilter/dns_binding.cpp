/*
 * Loads the DNS library, at once or when the first look-up asks for it, and passes look-ups on to
 * the exports it finds by name. A deferred load waits in load_ with pending_ set; each forwarder
 * goes through library(), which carries that load out before it gives the handle. The mutex
 * loading_ guards this hand-over, so threads that arrive together cause one load. Unload ends
 * either state, and both load calls start with it.
 */
#include "filters/mtafilter/dns_binding.h"

#include "dns/dns_resolver.h"
#include "platform/paths.h"

namespace zv::mtafilter {

DnsBinding::~DnsBinding() { Unload(); }

int DnsBinding::LoadDNSLibrary(const std::string& applicationDirectory, const std::string& serverList,
                               intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                               intptr_t loggingMutex) {
  // Has to come before the lock: Unload takes loading_ itself, and locking a std::mutex twice in
  // one thread is undefined behaviour.
  Unload();
  std::lock_guard<std::mutex> lock(loading_);
  return loadNow({applicationDirectory, serverList, context, callback, userData, loggingMutex});
}

void DnsBinding::LoadDNSLibraryOnFirstUse(const std::string& applicationDirectory, const std::string& serverList,
                                          intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                                          intptr_t loggingMutex) {
  Unload();
  std::lock_guard<std::mutex> lock(loading_);
  load_ = {applicationDirectory, serverList, context, callback, userData, loggingMutex};
  pending_ = true;
}

int DnsBinding::loadNow(const Pending& load) const {
  if (load.applicationDirectory.empty()) return 0;
  library_ = zv::loader::load(zv::path::join(load.applicationDirectory, "ZVWINDNS.DLL"));
  if (library_ == nullptr) return 0;
  // Goes in ahead of DNSInitialize, so the library already has its log when it initialises.
  InstallLoggingCallback(load.context, load.callback, load.userData, load.loggingMutex);
  auto initialize = reinterpret_cast<zv::dns::DNSInitializeCall>(zv::loader::symbol(library_, "DNSInitialize"));
  return initialize != nullptr ? initialize(load.serverList.c_str()) : 0;
}

zv::loader::LibraryHandle DnsBinding::library() const {
  std::lock_guard<std::mutex> lock(loading_);
  if (pending_) {
    // Cleared before the attempt, so a load that fails is not tried again at the next look-up;
    // library_ stays null and the forwarders give 0.
    pending_ = false;
    loadNow(load_);
  }
  return library_;
}

int DnsBinding::InstallLoggingCallback(intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                                       intptr_t loggingMutex) const {
  if (library_ == nullptr || loggingMutex == 0) return 0;
  auto set = reinterpret_cast<zv::dns::SetLoggingFunctionCall>(zv::loader::symbol(library_, "SetLoggingFunction"));
  return set != nullptr ? set(context, callback, userData, loggingMutex) : 0;
}

void DnsBinding::Unload() {
  std::lock_guard<std::mutex> lock(loading_);
  // A deferred load is dropped too, otherwise a look-up after Unload would bring the library back.
  pending_ = false;
  if (library_ != nullptr) zv::loader::unload(library_);
  library_ = nullptr;
}

int DnsBinding::HasORBDBEntry(const char* name, const char* address, char* response, char* listName) const {
  // loading_ is free again once library() returns, so the export runs outside it; Unload must wait
  // until look-ups have ended.
  zv::loader::LibraryHandle loaded = library();
  if (loaded == nullptr) return 0;
  auto call = reinterpret_cast<zv::dns::HasORBDBEntryCall>(zv::loader::symbol(loaded, "HasORBDBEntry"));
  return call != nullptr ? call(name, address, response, listName) : 0;
}

int DnsBinding::DNSResolveSMTPServers(const char* domain, char* hosts) const {
  zv::loader::LibraryHandle loaded = library();
  if (loaded == nullptr) return 0;
  auto call =
      reinterpret_cast<zv::dns::DNSResolveSMTPServersCall>(zv::loader::symbol(loaded, "DNSResolveSMTPServers"));
  return call != nullptr ? call(domain, hosts) : 0;
}

int DnsBinding::DNSCheckForRecord(const char* name, char* answer, const char* className, const char* typeName) const {
  zv::loader::LibraryHandle loaded = library();
  if (loaded == nullptr) return 0;
  auto call = reinterpret_cast<zv::dns::DNSCheckForRecordCall>(zv::loader::symbol(loaded, "DNSCheckForRecord"));
  return call != nullptr ? call(name, answer, className, typeName) : 0;
}

}  // namespace zv::mtafilter
