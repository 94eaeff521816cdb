// ZVNTDNS: the resolver-library variant behind the DNS library interface.
#include "dns/dns_resolver.h"
#include "dns/nt_resolver.h"
#include "dns/result_text.h"
#include "platform/export.h"

namespace {

zv::dns::NtResolver& resolver() {
  static zv::dns::NtResolver* instance = new zv::dns::NtResolver;
  return *instance;
}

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
    zv::dns::copyOut(found, hosts, zv::dns::kHostsBufferSize);
    return result;
  });
}

ZV_EXTERN_C int DNSCheckForRecord(const char* name, char* answer, const char* className, const char* typeName) {
  return guarded([&] {
    std::string found;
    const int result = resolver().DNSCheckForRecord(name, found, className, typeName);
    zv::dns::copyOut(found, answer, zv::dns::kHostsBufferSize);
    return result;
  });
}

// No blacklist checks here: nothing is listed, and the outputs keep what they held.
ZV_EXTERN_C int HasORBDBEntry(const char* /*domain*/, const char* /*address*/, char* /*response*/,
                              char* /*listName*/) {
  return 0;
}

ZV_EXTERN_C int SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2) {
  return guarded([&] { return resolver().SetLoggingFunction(context, callback, value1, value2); });
}
