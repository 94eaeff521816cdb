// The queue router's settings: its own under CONNECTORS\ROUTER, and the
// delivery settings of the SMTP connector's key that say how mail leaves
// the machine (smart host, retries, notices), read once at start.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/router.h"

namespace zv::router {

namespace routerKey = zv::settings::router;

// The service name, and the source of the router's events.
inline constexpr const char* kRouterEventSource = "ZVROUTER";

// The router's key (Sendmail Program and Arguments: the machine's transfer
// agent and the words put before the envelope, blank-separated, never read
// by a shell), and what it reads of the other keys.
struct RouterSettings : routerKey::Values {
  std::string ConnectorRoot;
  std::string BadMailDirectory;
  std::string LocalDomainName;
  std::string BadMailSender;  // `Bad Mail Notification Sender Address`
  // The smart host (`Forward All Outbound Enabled`, `Forward All Outbound
  // Host` as host[:port]) and its account.
  uint32_t SmartHostEnabled = 0;
  std::string SmartHost;
  uint32_t SmartHostAuthentication = 0;
  std::string SmartHostUser;
  std::string SmartHostPassword;
  // Minutes before the first, second, third and every later retry, and the
  // hours after which an item that still fails is given up.
  uint32_t RetryMinutes[4] = {15, 30, 60, 240};
  uint32_t FailedMessageLifetime = 3;
  uint32_t NoNDRGeneration = 0;
  uint32_t UpdateStatistics = 0;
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
