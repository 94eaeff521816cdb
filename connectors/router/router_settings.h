// The queue router's settings: its own under CONNECTORS\ROUTER, and the
// delivery settings of the SMTP connector's key that say how mail leaves
// the machine (smart host, retries, notices), read once at start.
#pragma once

#include <cstdint>
#include <string>

namespace zv::router {

inline constexpr const char* kRootKey = "SOFTWARE\\Zelvane\\Zelvane";
inline constexpr const char* kConnectorsKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS";
inline constexpr const char* kRouterKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\ROUTER";
inline constexpr const char* kSMTPKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SMTP";
// The service name, and the source of the router's events.
inline constexpr const char* kRouterEventSource = "ZVROUTER";

struct RouterSettings {
  std::string ConnectorRoot;
  std::string BadMailDirectory;
  std::string LocalDomainName;
  std::string BadMailSender;  // `Bad Mail Notification Sender Address`
  uint32_t OutgoingPollInterval = 1;  // seconds
  uint32_t MaximumSendThreads = 10;
  // The machine's transfer agent: the program and the words put before the
  // envelope (blank-separated; no shell ever reads them).
  std::string SendmailProgram = "/usr/sbin/sendmail";
  std::string SendmailArguments;
  uint32_t SendmailTimeout = 300;  // seconds
  // The smart host (`Forward All Outbound Enabled`, `Forward All Outbound
  // Host` as host[:port]) and its account.
  uint32_t SmartHostEnabled = 0;
  std::string SmartHost;
  uint32_t SmartHostAuthentication = 0;
  std::string SmartHostUser;
  std::string SmartHostPassword;
  uint32_t SmtpTimeout = 60;  // seconds for one reply of the smart host
  // Minutes before the first, second, third and every later retry, and the
  // hours after which an item that still fails is given up.
  uint32_t RetryMinutes[4] = {15, 30, 60, 240};
  uint32_t FailedMessageLifetime = 3;
  uint32_t NoNDRGeneration = 0;
  uint32_t UpdateStatistics = 0;
  uint32_t DebugEnabled = 0;
  uint32_t DebugLogLevel = 5;
  std::string DebugLogFileDirectory;
  uint32_t ActivityLogEnabled = 0;
  std::string ActivityLogDirectory;
};

// Reads every setting. 1.
int LoadRouterSettings();
const RouterSettings& Settings();
RouterSettings& MutableSettings();

// <root>/<connector>/<queue>, and its Messages folder, made when missing;
// "" without a root.
std::string QueueFolder(const std::string& connector, const char* queue);
std::string QueueMessagesFolder(const std::string& connector, const char* queue);

}  // namespace zv::router
