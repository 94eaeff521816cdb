// The per-server resolver behind ZVW2KDNS: every query goes to exactly one
// server of the list given to DNSInitialize, in list order, and a failed
// query moves on to the next server under two try counts (a name that does
// not exist, or has no record of the type, ends sooner than a time-out or a
// server failure). It also checks addresses and domains against the DNS
// blacklist services configured for the SMTP connector.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/logging_hook.h"
#include "common/registry_access.h"
#include "dns/dns_query.h"

namespace zv::dns {

struct W2kSettings {
  uint32_t failureTryCount = 4;   // DNS Failure Try Count
  uint32_t notFoundTryCount = 1;  // DNS Not Found Try Count
  // The SMTP connector's values, defaults where they are missing.
  static W2kSettings fromRegistry();
};

// Where the blacklist services and the try counts are configured.
#define ZV_SMTP_CONNECTOR_KEY ZV_ROOT_KEY "\\Connectors\\SMTP"
#define ZV_DNS_BLACKLIST_KEY ZV_SMTP_CONNECTOR_KEY "\\Reverse DNS Blacklist"

class W2kResolver {
 public:
  explicit W2kResolver(W2kSettings settings = {});

  // Keeps the first non-empty list (blank-separated "a.b.c.d" or
  // "a.b.c.d:port" items); always 1.
  int DNSInitialize(const char* serverList);
  // 0 with the exchanges by preference (or the addresses) in hosts, or a status.
  int DNSResolveSMTPServers(const char* domain, std::string& hosts);
  // 1 with the answer text, else 0 or a status. typeName: "T_MX", "T_A", ...
  int DNSCheckForRecord(const char* name, std::string& answer, const char* typeName);
  // 1 when a blacklist service lists the address (or the domain); response
  // and listName are set only then.
  int HasORBDBEntry(const char* domain, const char* address, std::string& response, std::string& listName);
  int SetLoggingFunction(intptr_t context, ZvLoggingCallback callback, intptr_t value1, intptr_t value2) {
    return logging_.SetLoggingFunction(context, callback, value1, value2);
  }

 private:
  struct Attempt {
    bool found = false;
    int status = 0;
  };
  std::vector<std::string> servers() const;
  // True when the status of server k (from 1) ends the lookup.
  bool endsLookup(int status, size_t k) const;
  void log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

  int queryMXRecords(const std::string& server, const std::string& name, std::string& hosts) const;
  int queryAddressRecords(const std::string& server, const std::string& name, std::string& hosts) const;
  int queryAliasRecord(const std::string& server, const std::string& name, std::string& hosts) const;
  Attempt checkOnce(const std::string& server, const std::string& name, const std::string& kind,
                    std::string& answer) const;
  void collectSpf(const std::string& name, const std::vector<Record>& records, std::string& answer) const;

  const W2kSettings settings_;
  mutable std::mutex listLock_;
  std::string serverList_;
  LoggingHook logging_;
};

// "v=spf1" at the start, followed by the end or a blank.
bool IsSPFRecord(const std::string& text);

}  // namespace zv::dns
