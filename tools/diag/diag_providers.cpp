// The libraries a run binds by name from the application directory: the
// address map and SMTP configuration fronts and the DNS library. They stay
// loaded until the program ends the run (unloadProviderSet).
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "dns/dns_resolver.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/smtp/smtp_records.h"
#include "tools/diag/diag_tests.h"

namespace zv::diag {

namespace {

struct ProviderSet {
  void* addressMaps = nullptr;
  void* smtp = nullptr;
  void* dns = nullptr;
};
ProviderSet loaded;

void* loadFrom(const std::string& applicationDirectory, const char* name) {
  if (applicationDirectory.empty()) return nullptr;
  return zv::loader::load(zv::path::join(zv::path::toNative(applicationDirectory), name));
}

template <typename F>
F bound(void* library, const char* name) {
  return library ? reinterpret_cast<F>(zv::loader::symbol(library, name)) : nullptr;
}

using AddressMapCall = int (*)(AddressMapRecord*);
using AccessCall = int (*)(SMTPAccessRecord*);
using DomainCall = int (*)(SMTPDomainRecord*);

void allAddressMaps(AddressMapRecord& record) {
  memset(&record, 0, sizeof record);
  record.Status = -1;
}

void allAccessEntries(SMTPAccessRecord& record) {
  memset(&record, 0, sizeof record);
  record.Mode = -1;
  record.Status = -1;
}

}  // namespace

void loadProviderSet(const RunContext& run) {
  const std::string& dir = run.smtp.applicationDirectory;
  writeDebugLog("ZV-I0143: Service Loading Configuration Providers\n");
  if (!loaded.addressMaps) {
    loaded.addressMaps = loadFrom(dir, "ZVAIAM.DLL");
    if (loaded.addressMaps) writeDebugLog("ZV-IXXXX: Loaded Address Map Provider\n");
    else printf("Unable to Load Address Map Provider\n");
  }
  if (!loaded.smtp) {
    loaded.smtp = loadFrom(dir, "ZVAISM.DLL");
    writeDebugLog(loaded.smtp ? "ZV-IXXXX: Loaded ZVAISM Configuration Provider\n"
                              : "ZV-EXXXX: Unable to Load ZVAISM Configuration Provider\n");
  }
  if (!loaded.dns) {
    loaded.dns = loadFrom(dir, "ZVWINDNS.DLL");
    if (auto init = bound<zv::dns::DNSInitializeCall>(loaded.dns, "DNSInitialize"))
      init(run.smtp.localDnsServerList.c_str());
  }
}

void unloadProviderSet() {
  closeSmtpLogs();
  for (void** library : {&loaded.addressMaps, &loaded.smtp, &loaded.dns}) {
    if (*library) zv::loader::unload(*library);
    *library = nullptr;
  }
}

int countAddressMaps(const RunContext&) {
  auto first = bound<AddressMapCall>(loaded.addressMaps, "AddressMapFindFirst");
  auto next = bound<AddressMapCall>(loaded.addressMaps, "AddressMapFindNext");
  if (!first || !next) return 0;
  AddressMapRecord record;
  allAddressMaps(record);
  if (first(&record) != 1) return 0;
  int count = 1;
  for (;;) {
    allAddressMaps(record);
    if (next(&record) != 1) break;
    ++count;
  }
  return count;
}

int checkSystemAddressMap(const RunContext&) {
  auto get = bound<AddressMapCall>(loaded.addressMaps, "AddressMapGet");
  if (!get) return 0;
  AddressMapRecord record;
  allAddressMaps(record);
  strcpy(record.Account, "System");
  strcpy(record.SourceAddress, "[SMTP:*]");
  return get(&record) == 1 ? 1 : 0;
}

// One filter for every step, so the count is of the whole list.
long countSmtpAccessEntries(const RunContext&) {
  auto first = bound<AccessCall>(loaded.smtp, "SMTPAccessFindFirst");
  auto next = bound<AccessCall>(loaded.smtp, "SMTPAccessFindNext");
  if (!first || !next) return 0;
  SMTPAccessRecord record;
  allAccessEntries(record);
  long count = 0;
  if (first(&record) != 1) return 0;
  ++count;
  for (;;) {
    allAccessEntries(record);
    if (next(&record) != 1) break;
    ++count;
  }
  return count;
}

bool smtpProviderLoaded() { return loaded.smtp != nullptr; }

int smtpDomainFind(SMTPDomainRecord& record, bool first) {
  auto call = bound<DomainCall>(loaded.smtp, first ? "SMTPDomainFindFirst" : "SMTPDomainFindNext");
  return call ? call(&record) : -1;
}

int resolveMailExchangers(const std::string& domain, std::string& hosts) {
  hosts.clear();
  auto call = bound<zv::dns::DNSResolveSMTPServersCall>(loaded.dns, "DNSResolveSMTPServers");
  if (!call) return 0;
  char buffer[zv::dns::kHostsBufferSize] = {};
  int result = call(domain.c_str(), buffer);
  hosts = buffer;
  return result;
}

int checkDnsRecord(const std::string& name, std::string& answer, const char* className, const char* typeName) {
  answer.clear();
  auto call = bound<zv::dns::DNSCheckForRecordCall>(loaded.dns, "DNSCheckForRecord");
  if (!call) return 0;
  char buffer[zv::dns::kHostsBufferSize] = {};
  int result = call(name.c_str(), buffer, className, typeName);
  answer = buffer;
  return result;
}

}  // namespace zv::diag
