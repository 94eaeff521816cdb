// ZVWINDNS: the DNS library callers load. At load it opens the resolver
// library beside it in the application directory and forwards every export,
// looked up by name at each call. On this platform the version test always
// chooses the per-server resolver, ZVW2KDNS.
#include <cstdio>
#include <string>

#include "common/registry_access.h"
#include "dns/dns_resolver.h"
#include "platform/export.h"
#include "platform/loader.h"

namespace {

zv::loader::LibraryHandle provider = nullptr;

__attribute__((constructor)) void attachDispatcher() {
  char folder[1024] = "";
  GetApplicationDirectory(folder);
  const std::string path = std::string(folder) + "/ZVW2KDNS.DLL";
  provider = folder[0] != '\0' ? zv::loader::load(path) : nullptr;
  if (provider == nullptr) {
    std::fputs("Unable to Load Provider DLL\n", stdout);
    std::fflush(stdout);
  }
}

__attribute__((destructor)) void detachDispatcher() {
  if (provider != nullptr) zv::loader::unload(provider);
  provider = nullptr;
}

template <class Export>
Export providerExport(const char* name) {
  return provider != nullptr ? reinterpret_cast<Export>(zv::loader::symbol(provider, name)) : nullptr;
}

}  // namespace

ZV_EXTERN_C int DNSInitialize(const char* serverList) {
  auto call = providerExport<zv::dns::DNSInitializeCall>("DNSInitialize");
  return call != nullptr ? call(serverList) : 0;
}

ZV_EXTERN_C int DNSResolveSMTPServers(const char* domain, char* hosts) {
  auto call = providerExport<zv::dns::DNSResolveSMTPServersCall>("DNSResolveSMTPServers");
  return call != nullptr ? call(domain, hosts) : 0;
}

ZV_EXTERN_C int DNSCheckForRecord(const char* name, char* answer, const char* className, const char* typeName) {
  auto call = providerExport<zv::dns::DNSCheckForRecordCall>("DNSCheckForRecord");
  return call != nullptr ? call(name, answer, className, typeName) : 0;
}

ZV_EXTERN_C int HasORBDBEntry(const char* domain, const char* address, char* response, char* listName) {
  auto call = providerExport<zv::dns::HasORBDBEntryCall>("HasORBDBEntry");
  return call != nullptr ? call(domain, address, response, listName) : 0;
}

ZV_EXTERN_C int SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2) {
  auto call = providerExport<zv::dns::SetLoggingFunctionCall>("SetLoggingFunction");
  return call != nullptr ? call(context, callback, value1, value2) : 0;
}
