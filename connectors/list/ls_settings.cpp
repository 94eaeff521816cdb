// Reading the list connector's settings.
#include "connectors/list/ls_settings.h"

#include "common/registry_access.h"
#include "connectors/queue/command_files.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::lists {
namespace {

ListConnectorSettings g_settings;

constexpr const char* kConnectorsKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS";
constexpr const char* kSMTPKey = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS\\SMTP";

std::string text(const char* key, const char* name) { return ReadRegistryText(key, name); }
uint32_t dword(const char* key, const char* name, uint32_t fallback) { return ReadRegistryDwordOr(key, name, fallback); }

}  // namespace

const ListConnectorSettings& Settings() { return g_settings; }
ListConnectorSettings& MutableSettings() { return g_settings; }

std::string EffectivePrecedence(const std::string& setting) {
  if (setting.empty()) return "list";
  if (setting.find("none") != std::string::npos) return "";
  return setting;
}

int ReadListConnectorSettings() {
  ListConnectorSettings s;
  s.OutgoingPollInterval = dword(kLSKey, "Outgoing Poll Interval", 2000);
  s.MaximumInboundRecipients = dword(kLSKey, "Maximum Inbound Recipients", 20);
  s.Precedence = EffectivePrecedence(text(kLSKey, "Precedence"));
  s.SubscriptionNotificationStatus = dword(kLSKey, "Subscription Notification Status", 1);
  s.UnsubscriptionNotificationStatus = dword(kLSKey, "Unsubscription Notification Status", 1);
  s.DeniedPostingNotificationStatus = dword(kLSKey, "Denied Posting Notification Status", 0);
  s.ActivityLogEnabled = dword(kLSKey, "Activity Log Enabled", 0);
  s.ActivityLogDirectory = text(kLSKey, "Activity Log Directory");
  s.DebugEnabled = dword(kLSKey, "Debug Enabled", 0);
  s.DebugLogFileDirectory = text(kLSKey, "Debug Log File Directory");
  // Without a root the installation's queues folder, where the transfer agent looks too.
  s.ConnectorRoot = text(kConnectorsKey, "Connector Root Directory");
  if (s.ConnectorRoot.empty()) s.ConnectorRoot = zv::queue::ConnectorRootDirectory();
  s.ConfigurationDirectory = text(kRootKey, "Configuration Directory");
  s.BadMailDirectory = text(kRootKey, "Bad Mail Directory");
  // An empty setting would scatter bad mail at the file system's root.
  if (s.BadMailDirectory.empty()) s.BadMailDirectory = zv::path::join(zv::home::homeDirectory(), "queues/BadMail");
  s.UpdateStatistics = dword(kRootKey, "Update Statistics", 0);
  s.LocalDomainName = text(kSMTPKey, "Local Domain Name");
  s.BadMailSender = text(kSMTPKey, "Bad Mail Notification Sender Address");
  s.DeferredRetryInterval = dword(kLSKey, "Deferred Retry Interval", 60);
  if (s.DeferredRetryInterval == 0) s.DeferredRetryInterval = 1;
  g_settings = s;
  return 1;
}

std::string QueueFolder(const char* queue) {
  std::string folder = zv::queue::QueueDirectory(g_settings.ConnectorRoot, "LS", queue);
  if (folder.empty()) return {};
  zv::path::createDirectories(folder);
  return folder;
}

std::string QueueMessagesFolder(const char* queue) {
  std::string folder = QueueFolder(queue);
  if (folder.empty()) return {};
  folder = zv::path::join(folder, "Messages");
  zv::path::createDirectories(folder);
  return folder;
}

}  // namespace zv::lists
