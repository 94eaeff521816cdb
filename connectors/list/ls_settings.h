// The list connector's settings, read once at start by
// ReadListConnectorSettings (its key's table wholesale) and only read after.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/list_connector.h"

namespace zv::lsc {

namespace ls = zv::settings::list_connector;

// CONNECTORS\LS (Precedence: the header's value, empty when no header is
// written), and what the connector reads of the other keys.
struct ListConnectorSettings : ls::Values {
  std::string ConnectorRoot;
  std::string ConfigurationDirectory;
  std::string BadMailDirectory;
  uint32_t UpdateStatistics = 0;
  std::string LocalDomainName;
  std::string BadMailSender;
};

// Reads every setting. 1.
int ReadListConnectorSettings();
const ListConnectorSettings& Settings();
ListConnectorSettings& MutableSettings();

// `Precedence` as the rewriting uses it: absent or empty gives "list", a
// value holding "none" gives "" (no header).
std::string EffectivePrecedence(const std::string& setting);

// <root>/LS/<queue> and its Messages folder, made when missing.
std::string QueueFolder(const char* queue);
std::string QueueMessagesFolder(const char* queue);

}  // namespace zv::lsc
