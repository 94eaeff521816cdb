// The ports a service of the suite is configured to listen on, read from its
// key as the service reads them: `Listen Port`, `Alternate Port` when
// `Alternate Port Enabled` is set, and the addresses of
// `Inbound Server Bindings` ("(All)", empty or missing: every address).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::setup {

struct ServicePorts {
  std::vector<std::string> addresses;  // "0.0.0.0" for every address
  uint32_t listenPort = 0;
  uint32_t alternatePort = 0;  // 0 when the alternate port is off
  std::vector<uint32_t> ports() const;
  // The address a client on this machine connects to.
  std::string clientAddress() const;
  // "127.0.0.1 ports 143, 993"
  std::string describe() const;
};

// areaKey below the root key ("Services\\IMAP"); the defaults are the
// service's own.
ServicePorts configuredPorts(const std::string& areaKey, uint32_t defaultListenPort, uint32_t defaultAlternatePort);

}  // namespace zv::setup
