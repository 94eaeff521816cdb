// The list connector's settings, read once at start by
// ReadListConnectorSettings and only read after.
#pragma once

#include <cstdint>
#include <string>

namespace zv::lists {

inline constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
inline constexpr const char* kLSKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\LS";
inline constexpr const char* kCountersKey = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\LS\\Counters";

struct ListConnectorSettings {
  uint32_t OutgoingPollInterval = 2000;  // seconds
  uint32_t MaximumInboundRecipients = 20;
  // The Precedence header's value; empty when no header is written.
  std::string Precedence = "list";
  uint32_t SubscriptionNotificationStatus = 1;
  uint32_t UnsubscriptionNotificationStatus = 1;
  uint32_t DeniedPostingNotificationStatus = 0;
  uint32_t ActivityLogEnabled = 0;
  std::string ActivityLogDirectory;
  uint32_t DebugEnabled = 0;
  std::string DebugLogFileDirectory;
  std::string ConnectorRoot;
  std::string ConfigurationDirectory;
  std::string BadMailDirectory;
  uint32_t UpdateStatistics = 0;
  std::string LocalDomainName;
  std::string BadMailSender;
  // `Deferred Retry Interval`: seconds before an item kept by a failure of
  // the connector's own is tried again.
  uint32_t DeferredRetryInterval = 60;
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

}  // namespace zv::lists
