// Reading the IMAP settings from the registry.
#include "services/imap/imap_settings.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "common/registry_access.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/server_instance.h"
#include "services/imap/imap_providers.h"

using namespace zv::runtime;

namespace {

constexpr const char* kImapKey = IMAP_KEY;
constexpr const char* kW3CKey = IMAP_KEY "\\Logging\\W3C";

void readDword(const char* key, const char* name, uint32_t& value) {
  uint32_t read = 0;
  if (ReadRegistryDword(key, name, &read)) value = read;
}

// A missing value keeps the default; a present one replaces it.
void readText(const char* key, const char* name, char (&value)[1024]) {
  char read[1024] = "";
  if (ReadRegistryString(key, name, read)) std::memcpy(value, read, sizeof value);
}

}  // namespace

IMAPSettings& IMAPOptions() {
  static IMAPSettings settings;
  return settings;
}

uint32_t ReadIMAPDword(const char* valueName, uint32_t defaultValue) {
  uint32_t value = defaultValue;
  if (!ReadRegistryDword(kImapKey, valueName, &value)) value = defaultValue;
  return value;
}

int ReadIMAPOptions() {
  IMAPSettings& s = IMAPOptions();
  readDword(ZV_ROOT_KEY, "Update Statistics", s.UpdateStatistics);
  readText(ZV_ROOT_KEY, "Configuration Directory", s.ConfigurationDirectory);
  readText(ZV_ROOT_KEY, "Application Directory", s.ApplicationDirectory);
  readText(ZV_ROOT_KEY, "Data Directory", s.DataDirectory);
  {
    char mailRoot[1024] = "";
    if (ReadRegistryString(kImapKey, "Mail Root Directory", mailRoot) ||
        ReadRegistryString(kImapKey, "Mail Root", mailRoot))
      std::memcpy(s.MailRoot, mailRoot, sizeof s.MailRoot);
    else
      std::snprintf(s.MailRoot, sizeof s.MailRoot, "%.1000s\\POSTOFFICES", s.DataDirectory);
  }
  readDword(ZV_ROOT_KEY, "Index Commit Mode", s.IndexCommitMode);
  if (s.IndexCommitMode == 4) s.IndexCommitMode = 1;
  readDword(kImapKey, "Commit Fetches", s.CommitFetches);
  readDword(kImapKey, "W3C Log Mode", s.W3CLogMode);
  readDword(kImapKey, "Activity Log Mode", s.ActivityLogMode);
  readDword(kImapKey, "Folder Cache Mode", s.FolderCacheMode);

  LoadStoreAndPostofficeProviders();

  readDword(ZV_ROOT_KEY, "Store Event Notification Mode", s.StoreEventNotificationMode);
  readText(ZV_ROOT_KEY, "Configuration Directory", s.ConfigurationDirectory);
  readText(kImapKey, "Activity Log Directory", s.ActivityLogDirectory);
  readText(kImapKey, "Debug Log File Directory", s.DebugLogFileDirectory);
  readText(kImapKey, "W3C Logging Directory", s.W3CLoggingDirectory);
  readText(ZV_ROOT_KEY "\\Security", "Default SSL Certificate", s.DefaultSSLCertificate);
  // ReadRegistryString empties the buffer for an empty value: that is "(All)" too.
  if (!ReadRegistryString(kImapKey, "Inbound Server Bindings", s.InboundServerBindings))
    std::snprintf(s.InboundServerBindings, sizeof s.InboundServerBindings, "(All)");
  readDword(kImapKey, "Listen Port", s.ListenPort);
  readDword(kImapKey, "Listen Port SSL Enabled", s.ListenPortSSLEnabled);
  readDword(kImapKey, "Alternate Port SSL Enabled", s.AlternatePortSSLEnabled);
  readDword(kImapKey, "Activity Logging Level", s.ActivityLoggingLevel);
  readDword(kImapKey, "Parameter Mode", s.ParameterMode);
  readDword(kImapKey, "Index Throttle Mode", s.IndexThrottleMode);
  readDword(kImapKey, "Index Throttle Wait", s.IndexThrottleWait);
  readDword(kImapKey, "Index Throttle Interval", s.IndexThrottleInterval);
  readDword(kImapKey, "Fetch Throttle Mode", s.FetchThrottleMode);
  readDword(kImapKey, "Fetch Throttle Wait", s.FetchThrottleWait);
  readDword(kImapKey, "Fetch Throttle Interval", s.FetchThrottleInterval);
  readDword(kImapKey, "Path Creation Mode", s.PathCreationMode);
  readDword(kImapKey, "Remote Notification Mode", s.RemoteNotificationMode);
  readDword(kImapKey, "Charset Indexing Mode", s.CharsetIndexingMode);
  readDword(kImapKey, "Status Index Mode", s.StatusIndexMode);
  readDword(kImapKey, "Memory Provider", s.MemoryProvider);
  readDword(kImapKey, "Message Part Cache Mode", s.MessagePartCacheMode);
  readDword(kImapKey, "Debug Log Level", s.DebugLogLevel);

  readDword(kW3CKey, "date", s.W3CDate);
  readDword(kW3CKey, "time", s.W3CTime);
  readDword(kW3CKey, "c-ip", s.W3CClientIP);
  readDword(kW3CKey, "agent", s.W3CAgent);
  readDword(kW3CKey, "account", s.W3CAccount);
  readDword(kW3CKey, "s-ip", s.W3CServerIP);
  readDword(kW3CKey, "s-port", s.W3CServerPort);
  readDword(kW3CKey, "cs-method", s.W3CMethod);
  readDword(kW3CKey, "cs-uri-stem", s.W3CUriStem);
  readDword(kW3CKey, "cs-uri-query", s.W3CUriQuery);
  readDword(kW3CKey, "s-computername", s.W3CComputerName);
  readDword(kW3CKey, "sc-bytes", s.W3CBytesSent);
  readDword(kW3CKey, "cs-bytes", s.W3CBytesReceived);
  readDword(kW3CKey, "time-taken", s.W3CTimeTaken);

  readText(ZV_ROOT_KEY "\\CONNECTORS\\SMTP", "Local Domain Name", s.LocalDomainName);
  readDword(kImapKey, "Index Files Enabled", s.IndexFilesEnabled);
  readDword(kImapKey, "Cached Fetch Mode", s.CachedFetchMode);
  readDword(kImapKey, "Assume Ordered Indexing", s.AssumeOrderedIndexing);
  readDword(kImapKey, "Idle Timeout", s.IdleTimeout);
  readDword(kImapKey, "Idle Check Interval", s.IdleCheckInterval);
  readDword(kImapKey, "Resource Profiling", s.ResourceProfiling);
  readDword(kImapKey, "Message Cache Size", s.MessageCacheSize);
  readDword(kImapKey, "Cache Idle Time", s.CacheIdleTime);
  readDword(kImapKey, "Quick Folders", s.QuickFolders);
  readDword(kImapKey, "Log Notifications", s.LogNotifications);
  readText(kImapKey, "Extensions", s.Extensions);
  readDword(ZV_ROOT_KEY "\\Bindings", "Account Binding Mode", s.AccountBindingMode);

  CreateServerInstanceID(ServerInstance);
  ConsolePrint("Server Instance: %s\n", ServerInstance);
  return 1;
}

uint32_t GetW3CLoggingRolloverFrequency() { return ReadIMAPDword("W3C Logging Rollover Frequency", 0); }
uint32_t GetMaximumRecvThreads() { return ReadIMAPDword("Maximum Recv Threads", 100); }
uint32_t GetLimitReceiveThreads() { return ReadIMAPDword("Limit Receive Threads", 0); }
uint32_t GetDebugEnabled() { return ReadIMAPDword("Debug Enabled", 0); }
uint32_t GetActivityLogEnabled() { return ReadIMAPDword("Activity Log Enabled", 0); }
uint32_t GetW3CLoggingEnabled() { return ReadIMAPDword("W3C Logging Enabled", 0); }
uint32_t GetAlternatePortEnabled() { return ReadIMAPDword("Alternate Port Enabled", 0); }
uint32_t GetAlternatePort() { return ReadIMAPDword("Alternate Port", 993); }
uint32_t GetPublicFoldersEnabled() { return ReadIMAPDword("Public Folders Enabled", 1); }
uint32_t GetMonitoringStatus() { return ReadIMAPDword("Monitoring Status", 0); }
uint32_t GetMonitoringPort() { return ReadIMAPDword("Monitoring Port", 2006); }

uint32_t GetCommandTimeout() {
  const uint32_t seconds = ReadIMAPDword("Command Timeout", 80);
  // No time-out at all would let an idle socket hold its thread for ever.
  return seconds == 0 ? 80 : seconds;
}
uint32_t GetSessionTerminationTimeOut() { return ReadIMAPDword("Session Termination Time Out", 5); }
uint32_t GetMaximumConversationErrors() { return ReadIMAPDword("Maximum Conversation Errors", 15); }

uint32_t AuthenticatedReceiveTimeout(uint32_t commandTimeout) {
  constexpr uint32_t kThirtyMinutes = 30 * 60;
  return commandTimeout > kThirtyMinutes ? commandTimeout : kThirtyMinutes;
}
