// DNS blacklist checks: the SMTP connector's blacklist services, in their
// processing order, asked for the reversed address (address lists) or the
// domain (domain lists) under their zone. Time-outs and server failures never
// list anything: they move the check to the next server, then service.
#include <cstdio>

#include "common/tokens.h"
#include "dns/dns_resolver.h"
#include "dns/w2k_resolver.h"
#include "platform/resolver.h"

namespace zv::dns {
namespace {

uint32_t serviceDword(const std::string& key, const char* name) {
  uint32_t value = 0;
  return ReadRegistryDword(key.c_str(), name, &value) == 1 ? value : 0;
}

std::string serviceString(const std::string& key, const char* name) {
  char value[kBlacklistTextSize] = "";
  return ReadRegistryString(key.c_str(), name, value) == 1 ? std::string(value) : std::string();
}

}  // namespace

int W2kResolver::HasORBDBEntry(const char* domainText, const char* addressText, std::string& response,
                               std::string& listName) {
  listName.clear();
  const std::string domain = domainText != nullptr ? domainText : "";
  const std::string address = addressText != nullptr ? addressText : "";
  char order[kBlacklistTextSize] = "";
  if (ReadRegistryString(ZV_DNS_BLACKLIST_KEY, "Processing Order", order) != 1) return 0;
  const std::vector<std::string> list = servers();
  unsigned parts[4];
  const bool dotted = dottedAddressParts(address, parts);
  const int serviceCount = CountTokens(order, ",");
  for (int n = 1; n <= serviceCount; ++n) {
    char service[kBlacklistTextSize] = "";
    if (GetToken(order, ",", n, service) != 1 || service[0] == '\0') continue;
    const std::string key = std::string(ZV_DNS_BLACKLIST_KEY "\\") + service;
    const bool used = domain.empty() ? serviceDword(key, "Status") != 0 : serviceDword(key, "SURBL Status") != 0;
    if (!used) continue;
    const std::string zone = serviceString(key, "Name Server");
    const uint16_t recordType = static_cast<uint16_t>(serviceDword(key, "Record Type"));
    const bool domainList = serviceDword(key, "Type") == 1;
    std::string queryName;
    if (domainList) {
      if (!dotted) {
        log(7, "ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists - assumed OK [%s]\r\n", address.c_str());
        return 0;
      }
      queryName = domain + "." + zone;
    } else {
      // Without an address the query name would be the zone alone.
      if (!dotted) continue;
      char reversed[32];
      std::snprintf(reversed, sizeof reversed, "%u.%u.%u.%u.", parts[3], parts[2], parts[1], parts[0]);
      queryName = reversed + zone;
    }
    for (const std::string& server : list) {
      if (domainList)
        log(8, "ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - checking [%s] against ORDB host %s [%s]\r\n",
            address.c_str(), service, server.c_str());
      else
        log(8, "ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - checking [%s] against RBL host %s [%s]\r\n",
            queryName.c_str(), service, server.c_str());
      sockaddr_in serverAddress{};
      if (!zv::net::parseNameServer(server, &serverAddress)) continue;
      const int status = queryServer(serverAddress, queryName, recordType).status;
      if (status == kSuccess) {
        listName = serviceString(key, "Name");
        response = serviceString(key, "Response");
        log(7, "ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - Spammer detected: %s [%s] reported banned IP [%s]\r\n",
            listName.c_str(), server.c_str(), address.c_str());
        return 1;
      }
      if (status == kNameError) break;
    }
  }
  return 0;
}

}  // namespace zv::dns
