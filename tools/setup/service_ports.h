// The ports a service of the suite is configured to listen on, read from its
// key as the service reads them: `Listen Port`, `Alternate Port` when
// `Alternate Port Enabled` is set, and the addresses of
// `Inbound Server Bindings` ("(All)", empty or missing: every address), as
// the service's table declares them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "common/settings/tables/imap.h"
#include "common/settings/tables/pop.h"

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

// The declarations a listening service reads its ports from.
struct ServicePortSettings {
  const zv::settings::Setting& listenPort;
  const zv::settings::Setting& alternatePortEnabled;
  const zv::settings::Setting& alternatePort;
  const zv::settings::Setting& bindings;
};
inline constexpr ServicePortSettings kImapPorts = {zv::settings::imap::ListenPort, zv::settings::imap::AlternatePortEnabled,
                                                   zv::settings::imap::AlternatePort,
                                                   zv::settings::imap::InboundServerBindings};
inline constexpr ServicePortSettings kPopPorts = {zv::settings::pop::ListenPort, zv::settings::pop::AlternatePortEnabled,
                                                  zv::settings::pop::AlternatePort,
                                                  zv::settings::pop::InboundServerBindings};

// A missing port reads as the service's own default.
ServicePorts configuredPorts(const ServicePortSettings& settings);

}  // namespace zv::setup
