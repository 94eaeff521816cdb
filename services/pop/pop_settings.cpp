// Reading the POP3 service's settings.
#include "services/pop/pop_settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/buffers.h"
#include "common/registry_access.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/bindings.h"
#include "common/settings/tables/pop_w3c.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/security.h"
#include "common/settings/tables/service_w3c.h"
#include "platform/paths.h"
#include "platform/privileges.h"
#include "services/runtime/framework_output.h"
#include "services/framework/provider_loading.h"
#include "services/framework/service_access.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_providers.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

namespace root = zv::settings::root;
using zv::settings::readNumber;
using zv::settings::readText;

POP3Settings g_settings;

// A text read at each use into a caller's buffer of size (at most limit
// characters): a longer one reads as missing.
void copyText(const zv::settings::Setting& setting, char* output, int size, size_t limit) {
  if (!output || size <= 0) return;
  const std::string text = readText(setting);
  const size_t room = static_cast<size_t>(size) - 1;
  SafeStrCopy(output, text.size() <= std::min(room, limit) ? text.c_str() : "", size);
}

}  // namespace

POP3Settings& POP3Options() { return g_settings; }

void ResetPOP3Options() { g_settings = POP3Settings{}; }

int ReadPOP3Options() {
  POP3Settings& s = g_settings;
  s.DebugLogFileDirectory = readText(ps::DebugLogFileDirectory);
  // The lines logged from here on need the debug log's folder.
  ConfigurePOP3Logs();
  s.ApplicationDirectory = readText(root::ApplicationDirectory);
  if (s.ApplicationDirectory.empty()) {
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
  s.ConfigurationDirectory = readText(root::ConfigurationDirectory);
  if (s.ConfigurationDirectory.empty()) {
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
  std::snprintf(connections, sizeof connections, "%.1000s\\Connections", s.ConfigurationDirectory.c_str());
  const std::string connectionsFolder = zv::path::resolve(zv::path::toNative(connections));
  zv::path::makeFolder(connectionsFolder);
  // Made before the service leaves root; its records are written after.
  zv::privileges::handOverAtDrop(connectionsFolder);

  // The other values of the key, as the folders below are read.
  static_cast<ps::Values&>(s) = ps::load();
  s.DataDirectory = readText(root::DataDirectory);
  s.DefaultSSLCertificate = readText(zv::settings::security::DefaultSSLCertificate);
  s.MailRoot = readText(root::MailRoot);
  if (s.MailRoot.empty()) {
    char mailRoot[1100];
    std::snprintf(mailRoot, sizeof mailRoot, "%.1000s\\POSTOFFICES", s.DataDirectory.c_str());
    s.MailRoot = mailRoot;
  }
  s.UpdateStatistics = readNumber(root::UpdateStatistics);
  const auto fields = zv::settings::service_w3c::load("POP");
  s.W3CDate = fields.Date;
  s.W3CTime = fields.Time;
  s.W3CClientIP = fields.ClientIP;
  s.W3CAgent = fields.Agent;
  s.W3CAccount = fields.Account;
  s.W3CServerIP = fields.ServerIP;
  s.W3CServerPort = fields.ServerPort;
  s.W3CMethod = fields.Method;
  s.W3CUriStem = fields.UriStem;
  s.W3CUriQuery = fields.UriQuery;
  s.W3CComputerName = fields.ComputerName;
  s.W3CBytesSent = fields.BytesSent;
  s.W3CBytesReceived = fields.BytesReceived;
  s.W3CTimeTaken = fields.TimeTaken;
  s.W3CUserName = readNumber(zv::settings::pop_w3c::UserName);

  LoadAuthenticationProvider();
  ConsolePrint("Server is using (%s) Directory Provider\n", s.CurrentDirectoryProvider.c_str());

  s.AccountBindingMode = readNumber(zv::settings::bindings::AccountBindingMode);
  POP3AuthenticationProvider().AccountBindingMode = static_cast<int32_t>(s.AccountBindingMode);
  std::string list = s.Extensions;
  for (size_t at = list.find(' '); at != std::string::npos; at = list.find(' ', at + 2)) list.replace(at, 1, "\r\n");
  // The CAPA and AUTH replies took at most 2047 characters of the list.
  if (list.size() > 2047) list.resize(2047);
  s.ExtensionLines = list;
  return 1;
}

int LoadAuthenticationProvider() {
  namespace authentication = zv::settings::authentication;
  POP3Settings& s = g_settings;
  AuthenticationProvider& provider = POP3AuthenticationProvider();
  AuthenticationProvider_Init(&provider);
  if (!AuthenticationProvider_Load(&provider)) return 0;
  WriteDebugLog("ZV-IXXXX: Loaded Authentication Provider\n");
  InstallLibraryLogging(provider.Module);
  s.NTLMEnabled = static_cast<uint32_t>(IsNTLMEnabled());
  LoadNTLMSupport();
  s.POPBeforeSMTP = readNumber(authentication::POPBeforeSMTP);
  s.POPBeforeSMTPTime = readNumber(authentication::POPBeforeSMTPTime) * 60;
  return 1;
}

uint32_t GetClientTimeout() { return readNumber(ps::ClientTimeout); }
uint32_t GetLimitReceiveThreads() { return readNumber(ps::LimitReceiveThreads); }
uint32_t GetMaximumRecvThreads() { return readNumber(ps::MaximumRecvThreads); }
uint32_t GetDefaultAccessAuthorization() { return readNumber(ps::DefaultAccessAuthorization); }
uint32_t GetScrambleWelcomeEnabled() { return readNumber(ps::ScrambleWelcomeEnabled); }
void GetWelcomeMessage(char* output, int size) { copyText(ps::WelcomeMessage, output, size, SIZE_MAX); }
uint32_t GetAPOPEnabled() { return readNumber(ps::APOPEnabled); }
uint32_t GetConcurrentAccessEnabled() { return readNumber(ps::ConcurrentAccessEnabled); }
uint32_t GetSortMessages() { return readNumber(ps::SortMessages); }
void GetAlternateAtCharacters(char* output, int size) { copyText(ps::AlternateAtCharacters, output, size, 51); }
uint32_t GetDebugEnabled() { return readNumber(ps::DebugEnabled); }
uint32_t GetActivityLogEnabled() { return readNumber(ps::ActivityLogEnabled); }
uint32_t GetW3CLoggingEnabled() { return readNumber(ps::W3CLoggingEnabled); }
uint32_t GetW3CLoggingRolloverFrequency() { return readNumber(ps::W3CLoggingRolloverFrequency); }
uint32_t GetAlternatePortEnabled() { return readNumber(ps::AlternatePortEnabled); }
uint32_t GetAlternatePort() { return readNumber(ps::AlternatePort); }
uint32_t GetMonitoringStatus() { return readNumber(ps::MonitoringStatus); }
uint32_t GetMonitoringPort() { return readNumber(ps::MonitoringPort); }

}  // namespace zv::pop
