// Settings of the POP retrieval connector.
#include "connectors/popretrieval/retrieval_settings.h"

#include <array>
#include <span>

#include "services/runtime/server_instance.h"

namespace {

std::string readText(const char* key, const char* name) {
  std::array<char, 1024> value{};
  if (!ReadRegistryString(key, name, value)) return {};
  return value.data();
}

}  // namespace

RetrievalSettings& RetrievalOptions() {
  // Retrieval threads may still read it while the process ends.
  static RetrievalSettings* settings = new RetrievalSettings();
  return *settings;
}

const char* W3CSwitchName(int field) {
  static const char* const names[W3C_FIELD_COUNT] = {
      "date", "time",         "c-ip",           "agent",    "account",  "s-ip",      "s-port",
      "cs-method", "cs-uri-stem", "cs-uri-query", "s-computername", "sc-bytes", "cs-bytes", "time-taken",
  };
  return field >= 0 && field < W3C_FIELD_COUNT ? names[field] : "";
}

uint32_t ReadRetrievalDword(const char* valueName, uint32_t defaultValue) {
  uint32_t value = defaultValue;
  if (!ReadRegistryDword(POPC_KEY, valueName, &value)) value = defaultValue;
  return value;
}

void ReadStartSettings() {
  RetrievalSettings& s = RetrievalOptions();
  s.LocalDomainName = readText(ZV_ROOT_KEY "\\CONNECTORS\\SMTP", "Local Domain Name");
  s.BadMailNotificationSenderAddress = readText(ZV_ROOT_KEY "\\CONNECTORS\\SMTP", "Bad Mail Notification Sender Address");
  s.AddReceivedHeader = ReadRetrievalDword("Add Received Header", 1);
  s.LoopProtection = ReadRetrievalDword("Loop Protection", 1);
  s.ActivityLogDirectory = readText(POPC_KEY, "Activity Log Directory");
  s.DebugLogFileDirectory = readText(POPC_KEY, "Debug Log File Directory");
  s.W3CLoggingDirectory = readText(POPC_KEY, "W3C Logging Directory");
  for (int field = 0; field < W3C_FIELD_COUNT; ++field) {
    uint32_t value = 1;
    if (!ReadRegistryDword(POPC_W3C_KEY, W3CSwitchName(field), &value)) value = 1;
    s.W3CFields[field] = value;
  }
  char id[33] = "";
  CreateServerInstanceID(id);
  s.LoopGuardId = id;
}

uint32_t GetInboundPollInterval() { return ReadRetrievalDword("Inbound Poll Interval", 1000); }
uint32_t GetMaximumThreads() { return ReadRetrievalDword("Maximum Threads", 10); }

uint32_t GetMaximumMessagesPerPoll() { return ReadRegistryDwordOr(POPC_KEY, "Maximum Messages Per Poll", 500); }

uint32_t GetCommandTimeoutMs() {
  uint32_t seconds = 0;
  if (!ReadRegistryDword(POPC_KEY, "Command Timeout", &seconds)) return 10000;
  return seconds * 1000;
}

int64_t GetHistoryRetentionSeconds() {
  uint32_t days = 0;
  if (!ReadRegistryDword(POPC_KEY, "Days to keep email history", &days)) return 2592000;
  return static_cast<int64_t>(days) * 86400;
}

uint32_t GetPostRetrieveMessageWait() { return ReadRetrievalDword("Post Retrieve Message Wait", 500); }
uint32_t GetDebugEnabled() { return ReadRetrievalDword("Debug Enabled", 0); }
uint32_t GetActivityLogEnabled() { return ReadRetrievalDword("Activity Log Enabled", 0); }
uint32_t GetW3CLoggingEnabled() { return ReadRetrievalDword("W3C Logging Enabled", 0); }
uint32_t GetW3CLoggingRolloverFrequency() { return ReadRetrievalDword("W3C Logging Rollover Frequency", 0); }
