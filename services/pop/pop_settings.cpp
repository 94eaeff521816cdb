// Reading the POP3 service's settings.
#include "services/pop/pop_settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/buffers.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/bindings.h"
#include "common/settings/tables/pop_w3c.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/security.h"
#include "common/settings/tables/service_w3c.h"

namespace zv::pop {

namespace {

namespace root = zv::settings::root;
using zv::settings::readNumber;
using zv::settings::readText;

// A text read at each use into a caller's buffer of size (at most limit
// characters): a longer one reads as missing.
void copyText(const zv::settings::Setting& setting, char* output, int size, size_t limit) {
  if (!output || size <= 0) return;
  const std::string text = readText(setting);
  const size_t room = static_cast<size_t>(size) - 1;
  SafeStrCopy(output, text.size() <= std::min(room, limit) ? text.c_str() : "", size);
}

}  // namespace

std::string ReadPOP3DebugLogFolder() { return readText(ps::DebugLogFileDirectory); }
std::string ReadApplicationFolder() { return readText(root::ApplicationDirectory); }
std::string ReadConfigurationFolder() { return readText(root::ConfigurationDirectory); }

void ReadPOP3Values(POP3Settings& s) {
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
}

void ReadPOP3LoginValues(POP3Settings& s) {
  namespace authentication = zv::settings::authentication;
  s.POPBeforeSMTP = readNumber(authentication::POPBeforeSMTP);
  s.POPBeforeSMTPTime = readNumber(authentication::POPBeforeSMTPTime) * 60;
}

void ReadPOP3Bindings(POP3Settings& s) {
  s.AccountBindingMode = readNumber(zv::settings::bindings::AccountBindingMode);
  std::string list = s.Extensions;
  for (size_t at = list.find(' '); at != std::string::npos; at = list.find(' ', at + 2)) list.replace(at, 1, "\r\n");
  // The CAPA and AUTH replies took at most 2047 characters of the list.
  if (list.size() > 2047) list.resize(2047);
  s.ExtensionLines = list;
}

uint32_t GetClientTimeout() { return readNumber(ps::ClientTimeout); }
uint32_t GetDefaultAccessAuthorization() { return readNumber(ps::DefaultAccessAuthorization); }
uint32_t GetScrambleWelcomeEnabled() { return readNumber(ps::ScrambleWelcomeEnabled); }
void GetWelcomeMessage(char* output, int size) { copyText(ps::WelcomeMessage, output, size, SIZE_MAX); }
uint32_t GetAPOPEnabled() { return readNumber(ps::APOPEnabled); }
uint32_t GetConcurrentAccessEnabled() { return readNumber(ps::ConcurrentAccessEnabled); }
uint32_t GetSortMessages() { return readNumber(ps::SortMessages); }
void GetAlternateAtCharacters(char* output, int size) { copyText(ps::AlternateAtCharacters, output, size, 51); }
uint32_t GetActivityLogEnabled() { return readNumber(ps::ActivityLogEnabled); }
uint32_t GetW3CLoggingEnabled() { return readNumber(ps::W3CLoggingEnabled); }
uint32_t GetW3CLoggingRolloverFrequency() { return readNumber(ps::W3CLoggingRolloverFrequency); }
uint32_t GetAlternatePortEnabled() { return readNumber(ps::AlternatePortEnabled); }
uint32_t GetAlternatePort() { return readNumber(ps::AlternatePort); }
uint32_t GetMonitoringStatus() { return readNumber(ps::MonitoringStatus); }
uint32_t GetMonitoringPort() { return readNumber(ps::MonitoringPort); }

}  // namespace zv::pop
