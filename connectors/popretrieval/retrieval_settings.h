// The POP retrieval connector's settings. Those read once at start stay in
// one process-wide record, written by LoadRetrievalConfiguration before any
// thread starts; the getters below read the registry again at every use, so
// that a change takes effect without a restart.
#pragma once

#include <cstdint>
#include <string>

#include "common/registry_access.h"

#define POPC_KEY ZV_ROOT_KEY "\\CONNECTORS\\POP"
#define POPC_W3C_KEY POPC_KEY "\\Logging\\W3C"
#define POPC_PROVIDER_KEY ZV_ROOT_KEY "\\Connectors\\POP\\Providers\\Configuration"
#define POPC_POSTOFFICE_PROVIDER_KEY ZV_ROOT_KEY "\\Connectors\\SF\\Providers\\Configuration"

// The W3C field switches, in header order.
enum W3CFieldSwitch {
  W3C_DATE,
  W3C_TIME,
  W3C_CLIENT_IP,
  W3C_AGENT,
  W3C_ACCOUNT,
  W3C_SERVER_IP,
  W3C_SERVER_PORT,
  W3C_METHOD,
  W3C_URI_STEM,
  W3C_URI_QUERY,
  W3C_COMPUTER_NAME,
  W3C_BYTES_SENT,
  W3C_BYTES_RECEIVED,
  W3C_TIME_TAKEN,
  W3C_FIELD_COUNT,
};

struct RetrievalSettings {
  std::string ConnectorRootDirectory;
  std::string MailRootDirectory;
  std::string ApplicationDirectory;
  std::string LocalDomainName;
  std::string BadMailNotificationSenderAddress;
  uint32_t AddReceivedHeader = 1;
  uint32_t LoopProtection = 1;
  std::string ActivityLogDirectory;
  std::string DebugLogFileDirectory;
  std::string W3CLoggingDirectory;
  uint32_t W3CFields[W3C_FIELD_COUNT] = {};
  // 32 upper-case hex digits, new at every configuration load.
  std::string LoopGuardId;
};

RetrievalSettings& RetrievalOptions();

// Reads the start settings (after the two backends, see retrieval_service.h)
// and makes a new loop-guard id.
void ReadStartSettings();

// The registry names of the W3C switches, in header order.
const char* W3CSwitchName(int field);

uint32_t ReadRetrievalDword(const char* valueName, uint32_t defaultValue);

// Read when the master thread starts.
uint32_t GetInboundPollInterval();  // seconds
// Read at each use.
uint32_t GetMaximumThreads();
uint32_t GetCommandTimeoutMs();        // Command Timeout x 1000
// "Maximum Messages Per Poll": the most messages one conversation takes,
// whatever the server claims (default 500; 0 no bound).
uint32_t GetMaximumMessagesPerPoll();
int64_t GetHistoryRetentionSeconds();  // Days to keep email history x 86400
uint32_t GetPostRetrieveMessageWait();  // milliseconds
uint32_t GetDebugEnabled();
uint32_t GetActivityLogEnabled();
uint32_t GetW3CLoggingEnabled();
uint32_t GetW3CLoggingRolloverFrequency();
