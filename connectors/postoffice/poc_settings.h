// The postoffice connector's settings. "Start" settings are read once by
// LoadConnectorSettings before the collector starts and only read after;
// the others are read from the registry at each use, so a change takes
// effect without a restart.
#pragma once

#include <cstdint>
#include <string>

namespace zv::postoffice {

inline constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
inline constexpr const char* kConnectorsKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS";
inline constexpr const char* kSFKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SF";
inline constexpr const char* kSMTPKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SMTP";
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

struct ConnectorSettings {
  std::string ConnectorRoot;       // <root>
  std::string OutgoingDirectory;   // <root>/SF/Outgoing
  std::string MailRoot;
  std::string ConfigurationDirectory;
  std::string BadMailDirectory;
  std::string LocalDomainName;
  std::string BadMailSender;  // `Bad Mail Notification Sender Address`
  uint32_t AllowCustomPostofficePaths = 0;
  uint32_t UpdateStatistics = 0;
  uint32_t MaximumInboundRecipients = 1;
  uint32_t OutgoingPollInterval = 1;
  uint32_t RedirectionEnabled = 1;
  uint32_t ForceRemailing = 0;
  uint32_t FilterJunkMail = 1;
  uint32_t RedirectJunkMail = 1;
  uint32_t AutoRespondToJunkMail = 1;
  uint32_t QuotaExceededNotificationMode = 1;
  uint32_t DisabledPostofficeBounceMode = 1;
  uint32_t DropEventTimeoutMs = kInfinite;
  uint32_t IndexFilesEnabled = 0;
  uint32_t RemoteNotificationMode = 0;
  uint32_t DebugEnabled = 0;
  uint32_t DebugLogLevel = 5;
  std::string DebugLogFileDirectory;
  uint32_t ActivityLogEnabled = 0;
  std::string ActivityLogDirectory;
};

// Reads every start setting. 1.
int LoadConnectorSettings();
const ConnectorSettings& Settings();
// For tests that drive the pieces in one process.
ConnectorSettings& MutableSettings();

// A DWORD of CONNECTORS\SF read now; fallback when absent.
uint32_t ConnectorDword(const char* name, uint32_t fallback);
std::string ConnectorString(const char* name, const std::string& fallback);
// `No NDR Generation` after its mode-2 indirection to the SMTP key.
uint32_t NoNDRGeneration();

// <root>/SF/Inbound and the Messages folders of both queues, created when
// missing; "" when the root is not set.
std::string InboundDirectory();
std::string OutgoingMessagesDirectory();
std::string InboundMessagesDirectory();

}  // namespace zv::postoffice
