// The POP3 service's configuration: the process-wide settings read once at
// start by ReadPOP3Options and LoadAuthenticationProvider (a change needs a
// restart), and the getters of the settings read again at each use.
// Sessions read the process-wide settings without a lock; they are written
// before the first accept thread starts.
#pragma once

#include <cstdint>

#include "common/registry_access.h"
#define POP_KEY ZV_ROOT_KEY "\\Services\\POP"
#define POP_AUTHENTICATION_KEY ZV_ROOT_KEY "\\Providers\\Authentication"

struct POP3Settings {
  char DebugLogFileDirectory[1024];
  char ApplicationDirectory[1024];
  char ConfigurationDirectory[1024];
  char DataDirectory[1024];
  char DefaultSSLCertificate[1024];
  char MailRoot[1024];
  uint32_t CommandDelay;
  char W3CLoggingDirectory[1024];
  char ActivityLogDirectory[1024];
  char CurrentDirectoryProvider[1024];
  uint32_t IndexingEnabled;
  uint32_t ListenPortSSLEnabled;
  uint32_t AlternatePortSSLEnabled;
  uint32_t RemoteNotificationMode;
  uint32_t UpdateStatistics;
  char InboundServerBindings[1024];
  uint32_t ListenPort;
  // The W3C field switches (POPKEY\Logging\W3C), in header order.
  uint32_t W3CDate, W3CTime, W3CClientIP, W3CAgent, W3CAccount, W3CServerIP, W3CServerPort, W3CMethod, W3CUriStem,
      W3CUriQuery, W3CComputerName, W3CBytesSent, W3CBytesReceived, W3CTimeTaken, W3CUserName;
  uint32_t DebugLoggingLevel;
  uint32_t NTLMEnabled;
  uint32_t POPBeforeSMTP;
  uint32_t POPBeforeSMTPTime;  // seconds
  uint32_t AccountBindingMode;
  char Extensions[2048];  // blanks already turned into CRLF
};

// The settings of this process.
POP3Settings& POP3Options();
// Back to the values a configuration that stops early keeps.
void ResetPOP3Options();

// Reads the settings in the documented order and loads the providers on the
// way (pop_providers.h). Returns 1.
int ReadPOP3Options();
// Loads ZVAIAU (and NTLM support) and reads the POP-before-SMTP settings.
// 1 loaded, 0 not.
int LoadAuthenticationProvider();

// A DWORD / text of POPKEY, or the default when missing.
uint32_t ReadPOP3Dword(const char* valueName, uint32_t defaultValue);

// Read at each use.
uint32_t GetClientTimeout();  // seconds
// The connection bound: "Maximum Recv Threads" holds when "Limit Receive
// Threads" is 1.
uint32_t GetLimitReceiveThreads();
uint32_t GetMaximumRecvThreads();
uint32_t GetDefaultAccessAuthorization();
uint32_t GetScrambleWelcomeEnabled();
void GetWelcomeMessage(char* output, int size);
uint32_t GetAPOPEnabled();
uint32_t GetConcurrentAccessEnabled();
uint32_t GetSortMessages();
void GetAlternateAtCharacters(char* output, int size);  // at most 51 characters
uint32_t GetDebugEnabled();
uint32_t GetActivityLogEnabled();
uint32_t GetW3CLoggingEnabled();
uint32_t GetW3CLoggingRolloverFrequency();
uint32_t GetAlternatePortEnabled();
uint32_t GetAlternatePort();
uint32_t GetMonitoringStatus();
uint32_t GetMonitoringPort();
