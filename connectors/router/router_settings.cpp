// Reading the router's settings.
#include "connectors/router/router_settings.h"

#include "common/registry_access.h"
#include "connectors/queue/command_files.h"
#include "platform/home.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

RouterSettings g_settings;

std::string text(const char* key, const char* name) { return ReadRegistryText(key, name); }
uint32_t dword(const char* key, const char* name, uint32_t fallback) { return ReadRegistryDwordOr(key, name, fallback); }

}  // namespace

const RouterSettings& Settings() { return g_settings; }
RouterSettings& MutableSettings() { return g_settings; }

int LoadRouterSettings() {
  RouterSettings s;
  s.ConnectorRoot = zv::queue::ConnectorRootDirectory();
  s.BadMailDirectory = text(kRootKey, "Bad Mail Directory");
  if (s.BadMailDirectory.empty()) s.BadMailDirectory = zv::path::join(zv::home::homeDirectory(), "queues/BadMail");
  s.LocalDomainName = text(kSMTPKey, "Local Domain Name");
  s.BadMailSender = text(kSMTPKey, "Bad Mail Notification Sender Address");
  s.OutgoingPollInterval = dword(kRouterKey, "Outgoing Poll Interval", 1);
  if (s.OutgoingPollInterval == 0) s.OutgoingPollInterval = 1;
  s.MaximumSendThreads = dword(kRouterKey, "Maximum Send Threads", 10);
  if (s.MaximumSendThreads == 0) s.MaximumSendThreads = 1;
  const std::string program = text(kRouterKey, "Sendmail Program");
  if (!program.empty()) s.SendmailProgram = program;
  s.SendmailArguments = text(kRouterKey, "Sendmail Arguments");
  s.SendmailTimeout = dword(kRouterKey, "Sendmail Timeout", 300);
  s.SmtpTimeout = dword(kRouterKey, "SMTP Timeout", 60);
  if (s.SmtpTimeout == 0) s.SmtpTimeout = 60;
  s.SmartHostEnabled = dword(kSMTPKey, "Forward All Outbound Enabled", 0);
  s.SmartHost = text(kSMTPKey, "Forward All Outbound Host");
  s.SmartHostAuthentication = dword(kSMTPKey, "Outbound Authentication Status", 0);
  s.SmartHostUser = text(kSMTPKey, "Outbound Username");
  s.SmartHostPassword = text(kSMTPKey, "Outbound Password");
  s.RetryMinutes[0] = dword(kSMTPKey, "First Message Retry Interval", 15);
  s.RetryMinutes[1] = dword(kSMTPKey, "Second Message Retry Interval", 30);
  s.RetryMinutes[2] = dword(kSMTPKey, "Third Message Retry Interval", 60);
  s.RetryMinutes[3] = dword(kSMTPKey, "Subsequent Message Retry Interval", 240);
  s.FailedMessageLifetime = dword(kSMTPKey, "Outbound Failed Message Lifetime", 3);
  s.NoNDRGeneration = dword(kSMTPKey, "No NDR Generation", 0);
  s.UpdateStatistics = dword(kRootKey, "Update Statistics", 0);
  s.DebugEnabled = dword(kRouterKey, "Debug Enabled", 0);
  s.DebugLogLevel = dword(kRouterKey, "Debug Log Level", 5);
  s.DebugLogFileDirectory = text(kRouterKey, "Debug Log File Directory");
  s.ActivityLogEnabled = dword(kRouterKey, "Activity Log Enabled", 0);
  s.ActivityLogDirectory = text(kRouterKey, "Activity Log Directory");
  char logs[1024] = "";
  if (s.DebugLogFileDirectory.empty() && GetActivityLogDirectory(logs)) s.DebugLogFileDirectory = logs;
  if (s.ActivityLogDirectory.empty() && logs[0]) s.ActivityLogDirectory = logs;
  g_settings = s;
  return 1;
}

std::string QueueFolder(const std::string& connector, const char* queue) {
  if (g_settings.ConnectorRoot.empty()) return {};
  std::string folder = zv::queue::QueueDirectory(g_settings.ConnectorRoot, connector, queue);
  if (folder.empty()) return {};
  zv::path::createDirectories(folder);
  return zv::path::resolve(folder);
}

std::string QueueMessagesFolder(const std::string& connector, const char* queue) {
  const std::string folder = QueueFolder(connector, queue);
  if (folder.empty()) return {};
  const std::string messages = zv::path::join(folder, "Messages");
  zv::path::createDirectories(messages);
  return zv::path::resolve(messages);
}

}  // namespace zv::router
