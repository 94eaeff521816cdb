// Reading the connector's settings.
#include "connectors/postoffice/poc_settings.h"

#include <mutex>

#include "common/registry_access.h"
#include "connectors/queue/command_files.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "store/store_settings.h"

namespace zv::postoffice {
namespace {

ConnectorSettings g_settings;

std::string text(const char* key, const char* name) { return ReadRegistryText(key, name); }
uint32_t dword(const char* key, const char* name, uint32_t fallback) { return ReadRegistryDwordOr(key, name, fallback); }

// A queue folder below the root, made when missing.
std::string queueFolder(const char* queue, bool messages) {
  if (g_settings.ConnectorRoot.empty()) return {};
  std::string folder = zv::queue::QueueDirectory(g_settings.ConnectorRoot, "SF", queue);
  if (folder.empty()) return {};
  if (messages) folder = zv::path::join(folder, "Messages");
  zv::path::createDirectories(folder);
  return zv::path::resolve(folder);
}

}  // namespace

const ConnectorSettings& Settings() { return g_settings; }
ConnectorSettings& MutableSettings() { return g_settings; }

uint32_t ConnectorDword(const char* name, uint32_t fallback) { return dword(kSFKey, name, fallback); }

std::string ConnectorString(const char* name, const std::string& fallback) {
  char value[1024] = "";
  return ReadRegistryString(kSFKey, name, value) ? std::string(value) : fallback;
}

int LoadConnectorSettings() {
  ConnectorSettings s;
  s.BadMailDirectory = text(kRootKey, "Bad Mail Directory");
  // An empty setting would scatter bad mail at the file system's root.
  if (s.BadMailDirectory.empty()) s.BadMailDirectory = zv::path::join(zv::home::homeDirectory(), "queues/BadMail");
  s.LocalDomainName = text(kSMTPKey, "Local Domain Name");
  s.BadMailSender = text(kSMTPKey, "Bad Mail Notification Sender Address");
  s.MaximumInboundRecipients = dword(kSMTPKey, "Maximum Inbound Recipients", 1);
  s.ConnectorRoot = text(kConnectorsKey, "Connector Root Directory");
  if (!s.ConnectorRoot.empty())
    s.OutgoingDirectory = zv::queue::QueueDirectory(s.ConnectorRoot, "SF", "Outgoing");
  else
    s.OutgoingDirectory = text(kSFKey, "Outbound Queue Directory");
  // Items are read, written and removed below <root>/SF: an outgoing queue
  // given alone names its root when it is <root>/SF/Outgoing.
  if (s.ConnectorRoot.empty() && !s.OutgoingDirectory.empty()) {
    const std::string queue = zv::path::toNative(s.OutgoingDirectory);
    const std::string connector = zv::path::parent(queue);
    if (zv::path::equalNoCase(zv::path::fileName(queue), "Outgoing") &&
        zv::path::equalNoCase(zv::path::fileName(connector), "SF"))
      s.ConnectorRoot = zv::path::parent(connector);
  }
  s.MailRoot = text(kRootKey, "Mail Root");
  if (s.MailRoot.empty()) s.MailRoot = text(kSFKey, "Mail Root Directory");
  // Without either, the store's own root, so both look in one place.
  if (s.MailRoot.empty()) s.MailRoot = zv::store::ReadProcessSettings().mailRoot;
  s.ConfigurationDirectory = text(kRootKey, "Configuration Directory");
  s.AllowCustomPostofficePaths = dword(kRootKey, "Allow Custom Postoffice Paths", 0);
  s.UpdateStatistics = dword(kRootKey, "Update Statistics", 0);
  s.OutgoingPollInterval = dword(kSFKey, "Outgoing Poll Interval", 1);
  if (s.OutgoingPollInterval == 0) s.OutgoingPollInterval = 1;
  s.RedirectionEnabled = dword(kSFKey, "Redirection Enabled", 1);
  s.ForceRemailing = dword(kSFKey, "Force Remailing", 0);
  s.FilterJunkMail = dword(kSFKey, "Filter Junk Mail", 1);
  s.RedirectJunkMail = dword(kSFKey, "Redirect Junk Mail", 1);
  s.AutoRespondToJunkMail = dword(kSFKey, "Auto Respond To Junk Mail", 1);
  s.QuotaExceededNotificationMode = dword(kSFKey, "Quota Exceeded Notification Mode", 1);
  s.DisabledPostofficeBounceMode = dword(kSFKey, "Disabled Postoffice Bounce Mode", 1);
  s.DropEventTimeoutMs = dword(kSFKey, "Mailbox Drop Event Command TimeOut", kInfinite);
  s.IndexFilesEnabled = dword(kSFKey, "Index Files Enabled", 0);
  s.RemoteNotificationMode = dword(kSFKey, "Remote Notification Mode", 0);
  s.DebugEnabled = dword(kSFKey, "Debug Enabled", 0);
  s.DebugLogLevel = dword(kSFKey, "Debug Log Level", 5);
  s.DebugLogFileDirectory = text(kSFKey, "Debug Log File Directory");
  s.ActivityLogEnabled = dword(kSFKey, "Activity Log Enabled", 0);
  s.ActivityLogDirectory = text(kSFKey, "Activity Log Directory");
  g_settings = s;
  return 1;
}

uint32_t NoNDRGeneration() {
  uint32_t mode = dword(kSFKey, "No NDR Generation", 0);
  if (mode == 2) mode = dword(kSMTPKey, "No NDR Generation", 0);
  return mode;
}

std::string InboundDirectory() { return queueFolder("Inbound", false); }
std::string OutgoingMessagesDirectory() {
  if (g_settings.OutgoingDirectory.empty()) return {};
  std::string folder = zv::path::join(g_settings.OutgoingDirectory, "Messages");
  return zv::path::resolve(folder);
}
std::string InboundMessagesDirectory() { return queueFolder("Inbound", true); }

}  // namespace zv::postoffice
