// The POP3 service's configuration: the process-wide settings read once at
// start from the service's table (zv::settings::pop) and the other keys it
// needs (a change needs a restart), and the getters of the settings read
// again at each use (the debug mode and the connection bound are the
// service context's).
// Sessions read the process-wide settings without a lock; they are written
// before the first accept thread starts.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/pop.h"

namespace zv::pop {

namespace ps = zv::settings::pop;

struct POP3Settings : ps::Values {
  std::string ApplicationDirectory;
  std::string ConfigurationDirectory;  // the root key's
  std::string DataDirectory;
  std::string DefaultSSLCertificate;
  std::string MailRoot;
  uint32_t UpdateStatistics = 0;
  // The W3C field switches (POPKEY\Logging\W3C), in header order.
  uint32_t W3CDate = 1, W3CTime = 1, W3CClientIP = 1, W3CAgent = 1, W3CAccount = 1, W3CServerIP = 1,
           W3CServerPort = 1, W3CMethod = 1, W3CUriStem = 1, W3CUriQuery = 1, W3CComputerName = 1, W3CBytesSent = 1,
           W3CBytesReceived = 1, W3CTimeTaken = 1, W3CUserName = 1;
  uint32_t NTLMEnabled = 0;
  uint32_t POPBeforeSMTP = 0;
  uint32_t POPBeforeSMTPTime = 0;  // seconds
  uint32_t AccountBindingMode = 0;
  std::string ExtensionLines;  // Extensions with its blanks turned into CRLF
};

// The reads of the start, in the order the service makes them (pop_service):
// the debug log's folder, the application and configuration folders, the
// values of the POP key and the root, security and W3C keys, the
// POP-before-SMTP values of the authentication key, and the bindings switch
// with the AUTH list.
std::string ReadPOP3DebugLogFolder();
std::string ReadApplicationFolder();
std::string ReadConfigurationFolder();
void ReadPOP3Values(POP3Settings& s);
void ReadPOP3LoginValues(POP3Settings& s);
void ReadPOP3Bindings(POP3Settings& s);

// Read at each use.
uint32_t GetClientTimeout();  // seconds
uint32_t GetDefaultAccessAuthorization();
uint32_t GetScrambleWelcomeEnabled();
void GetWelcomeMessage(char* output, int size);
uint32_t GetAPOPEnabled();
uint32_t GetConcurrentAccessEnabled();
uint32_t GetSortMessages();
void GetAlternateAtCharacters(char* output, int size);  // at most 51 characters
uint32_t GetActivityLogEnabled();
uint32_t GetW3CLoggingEnabled();
uint32_t GetW3CLoggingRolloverFrequency();
uint32_t GetAlternatePortEnabled();
uint32_t GetAlternatePort();
uint32_t GetMonitoringStatus();
uint32_t GetMonitoringPort();

}  // namespace zv::pop
