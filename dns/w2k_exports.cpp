// ZVW2KDNS: the per-server resolver and the DNS blacklist checks behind the
// DNS library interface. The try counts are read once, at load.
#include "dns/dns_resolver.h"
#include "dns/result_text.h"
#include "dns/w2k_resolver.h"
#include "platform/export.h"

namespace {

// The instance is created on the first call and never deleted, so no destructor runs at exit and a
// call made late in the shutdown still finds it.
zv::dns::W2kResolver& resolver() {
  static zv::dns::W2kResolver* instance = new zv::dns::W2kResolver(zv::dns::W2kSettings::fromRegistry());
  return *instance;
}

// Runs when the library is loaded, which fixes the moment the settings are read; later registry
// changes do not reach this instance.
__attribute__((constructor)) void attachW2kResolver() { resolver(); }

// Keeps C++ exceptions from crossing the C interface: whatever the call throws becomes a result of
// 0.
template <class Call>
int guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    return 0;
  }
}

}  // namespace

ZV_EXTERN_C int DNSInitialize(const char* serverList) {
  return guarded([&] { return resolver().DNSInitialize(serverList); });
}

ZV_EXTERN_C int DNSResolveSMTPServers(const char* domain, char* hosts) {
  return guarded([&] {
    std::string found;
    const int result = resolver().DNSResolveSMTPServers(domain, found);
    // The interface passes no buffer size, so hosts must have room for kHostsBufferSize bytes.
    // After a failed lookup the resolver leaves found empty.
    zv::dns::copyOut(found, hosts, zv::dns::kHostsBufferSize);
    return result;
  });
}

ZV_EXTERN_C int DNSCheckForRecord(const char* name, char* answer, const char* /*className*/, const char* typeName) {
  return guarded([&] {
    std::string found;
    const int result = resolver().DNSCheckForRecord(name, found, typeName);
    zv::dns::copyOut(found, answer, zv::dns::kHostsBufferSize);
    return result;
  });
}

ZV_EXTERN_C int HasORBDBEntry(const char* domain, const char* address, char* response, char* listName) {
  return guarded([&] {
    std::string foundResponse, foundName;
    const int result = resolver().HasORBDBEntry(domain, address, foundResponse, foundName);
    // The name is emptied before the result is looked at, so no old text stays there when nothing
    // is listed; response is written only on a listing.
    if (listName != nullptr) listName[0] = '\0';
    if (result == 1) {
      zv::dns::copyOut(foundResponse, response, zv::dns::kBlacklistTextSize);
      zv::dns::copyOut(foundName, listName, zv::dns::kBlacklistTextSize);
    }
    return result;
  });
}

ZV_EXTERN_C int SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2) {
  return guarded([&] { return resolver().SetLoggingFunction(context, callback, value1, value2); });
}
