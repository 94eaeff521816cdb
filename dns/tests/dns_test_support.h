// Shared pieces of the DNS library tests: a throw-away installation, loopback
// name servers and their server list, a capture of the logging callback, and
// the blacklist services in the registry.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/registry_access.h"
#include "dns/w2k_resolver.h"
#include "testsupport/name_server.h"
#include "testsupport/temp_home.h"

namespace dnstest {

using testsupport::DnsRecord;
using testsupport::LoopbackNameServer;
using Mode = testsupport::LoopbackNameServer::Mode;

inline testsupport::TempHome& home() {
  static testsupport::TempHome instance("dns-tests");
  return instance;
}

// The blank-separated server list naming the servers in order.
inline std::string serverList(const std::vector<std::unique_ptr<LoopbackNameServer>>& servers) {
  std::string list;
  for (const auto& server : servers) list += (list.empty() ? "" : " ") + server->address();
  return list;
}

inline std::vector<std::unique_ptr<LoopbackNameServer>> makeServers(size_t count) {
  std::vector<std::unique_ptr<LoopbackNameServer>> servers;
  for (size_t i = 0; i < count; ++i) servers.push_back(std::make_unique<LoopbackNameServer>());
  return servers;
}

// The lines handed to the logging callback, with their levels.
struct LogCapture {
  std::mutex lock;
  std::vector<std::pair<int, std::string>> lines;
  intptr_t value1 = 0, value2 = 0;  // the caller's two values, as last passed

  static void callback(intptr_t context, intptr_t value1, intptr_t value2, int level, const char* text) {
    auto* capture = reinterpret_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> guard(capture->lock);
    capture->lines.emplace_back(level, text);
    capture->value1 = value1;
    capture->value2 = value2;
  }
  // The level of the first line that begins with prefix, -1 when none does.
  int levelOf(const std::string& prefix) {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [level, text] : lines)
      if (text.rfind(prefix, 0) == 0) return level;
    return -1;
  }
  bool has(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& entry : lines)
      if (entry.second == line) return true;
    return false;
  }
};

struct BlacklistService {
  std::string name;        // the subkey
  uint32_t status = 1;     // address checks
  uint32_t surblStatus = 0;  // domain checks
  std::string zone;
  uint32_t recordType = 1;
  uint32_t type = 0;       // 1: domain list
  std::string listName;
  std::string response;
};

// Writes the services and a Processing Order naming them in order.
inline void configureBlacklists(const std::vector<BlacklistService>& services) {
  home();
  std::string order;
  for (const BlacklistService& service : services) {
    const std::string key = std::string(ZV_DNS_BLACKLIST_KEY "\\") + service.name;
    WriteRegistryDword(key.c_str(), "Status", service.status);
    WriteRegistryDword(key.c_str(), "SURBL Status", service.surblStatus);
    WriteRegistryString(key.c_str(), "Name Server", service.zone.c_str());
    WriteRegistryDword(key.c_str(), "Record Type", service.recordType);
    WriteRegistryDword(key.c_str(), "Type", service.type);
    WriteRegistryString(key.c_str(), "Name", service.listName.c_str());
    WriteRegistryString(key.c_str(), "Response", service.response.c_str());
    order += (order.empty() ? "" : ",") + service.name;
  }
  WriteRegistryString(ZV_DNS_BLACKLIST_KEY, "Processing Order", order.c_str());
}

}  // namespace dnstest
