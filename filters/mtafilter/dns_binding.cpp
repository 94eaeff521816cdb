#include "filters/mtafilter/dns_binding.h"

#include "dns/dns_resolver.h"
#include "platform/paths.h"

namespace zv::mtafilter {

DnsBinding::~DnsBinding() { Unload(); }

int DnsBinding::LoadDNSLibrary(const std::string& applicationDirectory, const std::string& serverList,
                               intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                               intptr_t loggingMutex) {
  Unload();
  if (applicationDirectory.empty()) return 0;
  library_ = zv::loader::load(zv::path::join(applicationDirectory, "ZVWINDNS.DLL"));
  if (library_ == nullptr) return 0;
  InstallLoggingCallback(context, callback, userData, loggingMutex);
  auto initialize = reinterpret_cast<zv::dns::DNSInitializeCall>(zv::loader::symbol(library_, "DNSInitialize"));
  return initialize != nullptr ? initialize(serverList.c_str()) : 0;
}

int DnsBinding::InstallLoggingCallback(intptr_t context, ZvLoggingCallback callback, intptr_t userData,
                                       intptr_t loggingMutex) {
  if (library_ == nullptr || loggingMutex == 0) return 0;
  auto set = reinterpret_cast<zv::dns::SetLoggingFunctionCall>(zv::loader::symbol(library_, "SetLoggingFunction"));
  return set != nullptr ? set(context, callback, userData, loggingMutex) : 0;
}

void DnsBinding::Unload() {
  if (library_ != nullptr) zv::loader::unload(library_);
  library_ = nullptr;
}

int DnsBinding::HasORBDBEntry(const char* name, const char* address, char* response, char* listName) const {
  if (library_ == nullptr) return 0;
  auto call = reinterpret_cast<zv::dns::HasORBDBEntryCall>(zv::loader::symbol(library_, "HasORBDBEntry"));
  return call != nullptr ? call(name, address, response, listName) : 0;
}

int DnsBinding::DNSResolveSMTPServers(const char* domain, char* hosts) const {
  if (library_ == nullptr) return 0;
  auto call =
      reinterpret_cast<zv::dns::DNSResolveSMTPServersCall>(zv::loader::symbol(library_, "DNSResolveSMTPServers"));
  return call != nullptr ? call(domain, hosts) : 0;
}

int DnsBinding::DNSCheckForRecord(const char* name, char* answer, const char* className, const char* typeName) const {
  if (library_ == nullptr) return 0;
  auto call = reinterpret_cast<zv::dns::DNSCheckForRecordCall>(zv::loader::symbol(library_, "DNSCheckForRecord"));
  return call != nullptr ? call(name, answer, className, typeName) : 0;
}

}  // namespace zv::mtafilter
