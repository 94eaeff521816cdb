// Reading the POP3 service's settings.
#include "services/pop/pop_settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/buffers.h"
#include "common/registry_access.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "services/runtime/framework_output.h"
#include "services/framework/provider_loading.h"
#include "services/framework/service_access.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_providers.h"

namespace {

constexpr const char* kW3CKey = POP_KEY "\\Logging\\W3C";
constexpr const char* kBindingsKey = ZV_ROOT_KEY "\\Bindings";

POP3Settings g_settings;

void readText(const char* key, const char* name, char* output, size_t size) {
  char value[1024] = "";
  if (ReadRegistryString(key, name, value)) SafeStrCopy(output, value, static_cast<int>(size));
}

uint32_t readDword(const char* key, const char* name, uint32_t defaultValue) {
  uint32_t value = defaultValue;
  if (!ReadRegistryDword(key, name, &value)) value = defaultValue;
  return value;
}

void readString(const char* key, const char* name, char* output, int size) {
  char value[1024] = "";
  output[0] = '\0';
  if (ReadRegistryString(key, name, value)) SafeStrCopy(output, value, size);
}

}  // namespace

POP3Settings& POP3Options() { return g_settings; }

void ResetPOP3Options() {
  std::memset(&g_settings, 0, sizeof g_settings);
  SafeStrCopy(g_settings.InboundServerBindings, "(All)", sizeof g_settings.InboundServerBindings);
  g_settings.ListenPort = 110;
  for (uint32_t* s : {&g_settings.W3CDate, &g_settings.W3CTime, &g_settings.W3CClientIP, &g_settings.W3CAgent,
                      &g_settings.W3CAccount, &g_settings.W3CServerIP, &g_settings.W3CServerPort,
                      &g_settings.W3CMethod, &g_settings.W3CUriStem, &g_settings.W3CUriQuery,
                      &g_settings.W3CComputerName, &g_settings.W3CBytesSent, &g_settings.W3CBytesReceived,
                      &g_settings.W3CTimeTaken, &g_settings.W3CUserName})
    *s = 1;
}

uint32_t ReadPOP3Dword(const char* valueName, uint32_t defaultValue) { return readDword(POP_KEY, valueName, defaultValue); }

int ReadPOP3Options() {
  POP3Settings& s = g_settings;
  readText(POP_KEY, "Debug Log File Directory", s.DebugLogFileDirectory, sizeof s.DebugLogFileDirectory);
  // The lines logged from here on need the debug log's folder.
  ConfigurePOP3Logs();
  GetApplicationDirectory(s.ApplicationDirectory);
  if (!s.ApplicationDirectory[0]) {
    ConsolePrint("No application directory set\n");
    return 1;
  }
  POP3PostofficeProvider = LoadPOP3Library("ZVAIPO.DLL");
  ServiceAccess_SetPostofficeProvider(POP3PostofficeProvider);
  if (POP3PostofficeProvider) {
    ConsolePrint("Loaded Postoffice Configuration Provider\n");
    WriteDebugLog("ZV-IXXXX: Loaded Postoffice Configuration Provider\n");
  } else {
    ConsolePrint("Unable to load Postoffice Configuration Provider\n");
    WriteDebugLog("ZV-IXXXX: Unable to load Postoffice Configuration Provider\n");
  }
  readText(ZV_ROOT_KEY, "Configuration Directory", s.ConfigurationDirectory, sizeof s.ConfigurationDirectory);
  if (!s.ConfigurationDirectory[0]) {
    WriteDebugLog("ZV-IXXXX: No configuration directory set\n");
    ConsolePrint("No configuration directory set\n");
    return 1;
  }
  POP3AccessProvider = LoadPOP3Library("ZVAIPS.DLL");
  if (!POP3AccessProvider) {
    ConsolePrint("Unable to Load POP Configuration Provider\n");
    WriteDebugLog("ZV-IXXXX: Unable to Load POP Configuration Provider\n");
    return 1;
  }
  ConsolePrint("Loaded POP Configuration Provider.\n");
  WriteDebugLog("ZV-IXXXX: Loaded POP Configuration Provider\n");

  char connections[1100];
  std::snprintf(connections, sizeof connections, "%.1000s\\Connections", s.ConfigurationDirectory);
  const std::string connectionsFolder = zv::path::resolve(zv::path::toNative(connections));
  zv::path::makeFolder(connectionsFolder);
  // Made before the service leaves root; its records are written after.
  zv::privileges::handOverAtDrop(connectionsFolder);

  readText(ZV_ROOT_KEY, "Data Directory", s.DataDirectory, sizeof s.DataDirectory);
  readText(ZV_ROOT_KEY "\\Security", "Default SSL Certificate", s.DefaultSSLCertificate,
           sizeof s.DefaultSSLCertificate);
  if (!ReadRegistryString(ZV_ROOT_KEY, "Mail Root", s.MailRoot))
    std::snprintf(s.MailRoot, sizeof s.MailRoot, "%.1000s\\POSTOFFICES", s.DataDirectory);
  s.CommandDelay = readDword(POP_KEY, "Command Delay", 0);
  readText(POP_KEY, "W3C Logging Directory", s.W3CLoggingDirectory, sizeof s.W3CLoggingDirectory);
  readText(POP_KEY, "Activity Log Directory", s.ActivityLogDirectory, sizeof s.ActivityLogDirectory);
  readText(POP_KEY, "Current Directory Provider", s.CurrentDirectoryProvider, sizeof s.CurrentDirectoryProvider);
  s.IndexingEnabled = readDword(POP_KEY, "Indexing Enabled", 0);
  s.ListenPortSSLEnabled = readDword(POP_KEY, "Listen Port SSL Enabled", 0);
  s.AlternatePortSSLEnabled = readDword(POP_KEY, "Alternate Port SSL Enabled", 0);
  s.RemoteNotificationMode = readDword(POP_KEY, "Remote Notification Mode", 0);
  s.UpdateStatistics = readDword(ZV_ROOT_KEY, "Update Statistics", 0);
  readText(POP_KEY, "Inbound Server Bindings", s.InboundServerBindings, sizeof s.InboundServerBindings);
  s.ListenPort = readDword(POP_KEY, "Listen Port", 110);
  const struct {
    const char* name;
    uint32_t* value;
  } switches[] = {
      {"date", &s.W3CDate},
      {"time", &s.W3CTime},
      {"c-ip", &s.W3CClientIP},
      {"agent", &s.W3CAgent},
      {"account", &s.W3CAccount},
      {"s-ip", &s.W3CServerIP},
      {"s-port", &s.W3CServerPort},
      {"cs-method", &s.W3CMethod},
      {"cs-uri-stem", &s.W3CUriStem},
      {"cs-uri-query", &s.W3CUriQuery},
      {"s-computername", &s.W3CComputerName},
      {"sc-bytes", &s.W3CBytesSent},
      {"cs-bytes", &s.W3CBytesReceived},
      {"time-taken", &s.W3CTimeTaken},
      {"cs-username", &s.W3CUserName},
  };
  for (const auto& w : switches) *w.value = readDword(kW3CKey, w.name, 1);
  s.DebugLoggingLevel = readDword(POP_KEY, "Debug Logging Level", 5);

  LoadAuthenticationProvider();
  ConsolePrint("Server is using (%s) Directory Provider\n", s.CurrentDirectoryProvider);

  s.AccountBindingMode = readDword(kBindingsKey, "Account Binding Mode", 0);
  POP3AuthenticationProvider().AccountBindingMode = static_cast<int32_t>(s.AccountBindingMode);
  char extensions[1024] = "";
  readText(POP_KEY, "Extensions", extensions, sizeof extensions);
  std::string list = extensions;
  for (size_t at = list.find(' '); at != std::string::npos; at = list.find(' ', at + 2)) list.replace(at, 1, "\r\n");
  SafeStrCopy(s.Extensions, list.c_str(), sizeof s.Extensions);
  return 1;
}

int LoadAuthenticationProvider() {
  POP3Settings& s = g_settings;
  AuthenticationProvider& provider = POP3AuthenticationProvider();
  AuthenticationProvider_Init(&provider);
  if (!AuthenticationProvider_Load(&provider)) return 0;
  WriteDebugLog("ZV-IXXXX: Loaded Authentication Provider\n");
  InstallLibraryLogging(provider.Module);
  s.NTLMEnabled = static_cast<uint32_t>(IsNTLMEnabled());
  LoadNTLMSupport();
  s.POPBeforeSMTP = readDword(POP_AUTHENTICATION_KEY, "POP Before SMTP", 0);
  uint32_t minutes = 0;
  s.POPBeforeSMTPTime = ReadRegistryDword(POP_AUTHENTICATION_KEY, "POP Before SMTP Time", &minutes) ? minutes * 60 : 1800;
  return 1;
}

uint32_t GetClientTimeout() { return readDword(POP_KEY, "Client Timeout", 30); }
uint32_t GetLimitReceiveThreads() { return readDword(POP_KEY, "Limit Receive Threads", 0); }
uint32_t GetMaximumRecvThreads() { return readDword(POP_KEY, "Maximum Recv Threads", 100); }
uint32_t GetDefaultAccessAuthorization() { return readDword(POP_KEY, "Default Access Authorization", 0); }
uint32_t GetScrambleWelcomeEnabled() { return readDword(POP_KEY, "Scramble Welcome Enabled", 0); }
void GetWelcomeMessage(char* output, int size) { readString(POP_KEY, "Welcome Message", output, size); }
uint32_t GetAPOPEnabled() { return readDword(POP_KEY, "APOP Enabled", 0); }
uint32_t GetConcurrentAccessEnabled() { return readDword(POP_KEY, "Concurrent Access Enabled", 0); }
uint32_t GetSortMessages() { return readDword(POP_KEY, "Sort Messages", 0); }
void GetAlternateAtCharacters(char* output, int size) {
  readString(POP_KEY, "Alternate @ Characters", output, size < 52 ? size : 52);
}
uint32_t GetDebugEnabled() { return readDword(POP_KEY, "Debug Enabled", 0); }
uint32_t GetActivityLogEnabled() { return readDword(POP_KEY, "Activity Log Enabled", 0); }
uint32_t GetW3CLoggingEnabled() { return readDword(POP_KEY, "W3C Logging Enabled", 0); }
uint32_t GetW3CLoggingRolloverFrequency() { return readDword(POP_KEY, "W3C Logging Rollover Frequency", 0); }
uint32_t GetAlternatePortEnabled() { return readDword(POP_KEY, "Alternate Port Enabled", 0); }
uint32_t GetAlternatePort() { return readDword(POP_KEY, "Alternate Port", 995); }
uint32_t GetMonitoringStatus() { return readDword(POP_KEY, "Monitoring Status", 0); }
uint32_t GetMonitoringPort() { return readDword(POP_KEY, "Monitoring Port", 2010); }
