// DNS blacklist checks: the SMTP connector's blacklist services, in their
// processing order, asked for the reversed address (address lists) or the
// domain (domain lists) under their zone. Time-outs and server failures never
// list anything: they move the check to the next server, then service.
#include <cstdio>

#include "common/settings/tables/dns_blacklist.h"
#include "common/settings/tables/dns_blacklist_service.h"
#include "common/tokens.h"
#include "dns/dns_resolver.h"
#include "dns/w2k_resolver.h"
#include "platform/resolver.h"

namespace zv::dns {
namespace {

namespace blacklist = zv::settings::dns_blacklist_service;
using zv::settings::readNumber;
using zv::settings::readText;

}  // namespace

// Walks the services in processing order and stops at the first whose zone answers with kSuccess,
// so later services are not asked once one has listed the sender. An empty processing order gives
// 0 before a single query is sent.
int W2kResolver::HasORBDBEntry(const char* domainText, const char* addressText, std::string& response,
                               std::string& listName) {
  listName.clear();
  const std::string domain = domainText != nullptr ? domainText : "";
  const std::string address = addressText != nullptr ? addressText : "";
  const std::string processingOrder = readText(zv::settings::dns_blacklist::ProcessingOrder);
  if (processingOrder.empty()) return 0;
  const char* order = processingOrder.c_str();
  // One copy of the server list serves the whole check, so each service is tried against the same
  // servers in the same order.
  const std::vector<std::string> list = servers();
  unsigned parts[4];
  const bool dotted = dottedAddressParts(address, parts);
  const int serviceCount = CountTokens(order, ",");
  for (int n = 1; n <= serviceCount; ++n) {
    char service[kBlacklistTextSize] = "";
    if (GetToken(order, ",", n, service) != 1 || service[0] == '\0') continue;
    // The caller's domain selects the switch: without one a service must be enabled by Status,
    // with one by SURBLStatus.
    const bool used = readNumber(domain.empty() ? blacklist::Status : blacklist::SURBLStatus, service) != 0;
    if (!used) continue;
    const std::string zone = readText(blacklist::NameServer, service);
    const uint16_t recordType = static_cast<uint16_t>(readNumber(blacklist::RecordType, service));
    const bool domainList = readNumber(blacklist::Type, service) == 1;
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
      // The trailing dot joins the reversed parts to the zone: parts 1, 2, 3 and 4 give
      // "4.3.2.1.", followed directly by the zone text.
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
      // An item that does not parse as a name server is passed over, and the same service goes on
      // with the next one.
      if (!zv::net::parseNameServer(server, &serverAddress)) continue;
      // Only the status is used; the records in the answer are not examined.
      const int status = queryServer(serverAddress, queryName, recordType).status;
      if (status == kSuccess) {
        listName = readText(blacklist::Name, service);
        response = readText(blacklist::Response, service);
        log(7, "ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - Spammer detected: %s [%s] reported banned IP [%s]\r\n",
            listName.c_str(), server.c_str(), address.c_str());
        return 1;
      }
      // A name error is a definite "not listed" from this zone, so asking the remaining servers is
      // pointless and the next service follows. Other failures stay in this loop and try the next
      // server.
      if (status == kNameError) break;
    }
  }
  return 0;
}

}  // namespace zv::dns
