// The postoffice connector's settings. Those of its key are read once by
// LoadConnectorSettings, from the key's table, before the collector starts
// and only read after, with the folders and values of other keys it needs;
// the others are read at each use through their declarations
// (zv::settings::postoffice_connector), so a change takes effect without a
// restart.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/postoffice_connector.h"

namespace zv::poc {

namespace sf = zv::settings::postoffice_connector;

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

struct ConnectorSettings : sf::Values {
  std::string ConnectorRoot;      // <root>
  std::string OutgoingDirectory;  // <root>/SF/Outgoing
  std::string MailRoot;
  std::string ConfigurationDirectory;
  std::string BadMailDirectory;
  std::string LocalDomainName;
  std::string BadMailSender;  // `Bad Mail Notification Sender Address`
  uint32_t UpdateStatistics = 0;
  uint32_t AllowCustomPostofficePaths = 0;  // the root key's, as the store reads it
  uint32_t MaximumInboundRecipients = 1;
};

// Reads every start setting. 1.
int LoadConnectorSettings();
const ConnectorSettings& Settings();
// For tests that drive the pieces in one process.
ConnectorSettings& MutableSettings();

// `No NDR Generation` after its mode-2 indirection to the SMTP key.
uint32_t NoNDRGeneration();

// <root>/SF/Inbound and the Messages folders of both queues, created when
// missing; "" when the root is not set.
std::string InboundDirectory();
std::string OutgoingMessagesDirectory();
std::string InboundMessagesDirectory();

}  // namespace zv::poc
