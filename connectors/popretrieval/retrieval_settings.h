// The POP retrieval connector's settings. Those read once at start stay in
// one process-wide record, the CONNECTORS\POP table's values loaded
// wholesale by ReadStartSettings before any thread starts; the getters below
// read their declarations again at every use, so that a change takes effect
// without a restart.
#pragma once

#include <cstdint>
#include <string>

#include "common/settings/tables/retrieval.h"

namespace zv::popc {

namespace pop = zv::settings::retrieval;

// The W3C field switches, in header order (the order of the Logging\W3C
// table).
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

struct RetrievalSettings : pop::Values {
  std::string ConnectorRootDirectory;
  std::string MailRootDirectory;
  std::string ApplicationDirectory;
  std::string LocalDomainName;
  std::string BadMailNotificationSenderAddress;
  uint32_t W3CFields[W3C_FIELD_COUNT] = {};
  // 32 upper-case hex digits, new at every configuration load.
  std::string LoopGuardId;
};

RetrievalSettings& RetrievalOptions();

// Reads the start settings (after the two backends, see retrieval_service.h)
// and makes a new loop-guard id.
void ReadStartSettings();

// Read when the master thread starts.
uint32_t GetInboundPollInterval();  // seconds
// Read at each use.
uint32_t GetMaximumThreads();
uint32_t GetCommandTimeoutMs();  // Command Timeout x 1000
// "Maximum Messages Per Poll": the most messages one conversation takes,
// whatever the server claims (default 500; 0 no bound).
uint32_t GetMaximumMessagesPerPoll();
int64_t GetHistoryRetentionSeconds();   // Days to keep email history x 86400
uint32_t GetPostRetrieveMessageWait();  // milliseconds
uint32_t GetActivityLogEnabled();
uint32_t GetW3CLoggingEnabled();
uint32_t GetW3CLoggingRolloverFrequency();

}  // namespace zv::popc
