// Settings of the POP retrieval connector.
#include "connectors/popretrieval/retrieval_settings.h"

#include "common/settings/tables/connector_w3c.h"
#include "common/settings/tables/smtp.h"
#include "services/runtime/server_instance.h"

using namespace zv::runtime;

namespace zv::popc {
namespace {

using zv::settings::readNumber;
using zv::settings::readText;

// The connector's subkey of CONNECTORS\*\Logging\W3C.
constexpr std::string_view kW3CSubkey = "POP";
static_assert(zv::settings::connector_w3c::kTable.count == W3C_FIELD_COUNT, "a switch per W3C field, in header order");

}  // namespace

RetrievalSettings& RetrievalOptions() {
  // Retrieval threads may still read it while the process ends.
  static RetrievalSettings* settings = new RetrievalSettings();
  return *settings;
}

void ReadStartSettings() {
  RetrievalSettings& s = RetrievalOptions();
  static_cast<pop::Values&>(s) = pop::load();
  s.LocalDomainName = readText(zv::settings::smtp::LocalDomainName);
  s.BadMailNotificationSenderAddress = readText(zv::settings::smtp::BadMailNotificationSenderAddress);
  int field = 0;
  for (const zv::settings::Setting* on : zv::settings::connector_w3c::kTable)
    s.W3CFields[field++] = readNumber(*on, kW3CSubkey);
  char id[33] = "";
  CreateServerInstanceID(id);
  s.LoopGuardId = id;
}

uint32_t GetInboundPollInterval() { return readNumber(pop::InboundPollInterval); }
uint32_t GetMaximumThreads() { return readNumber(pop::MaximumThreads); }
uint32_t GetMaximumMessagesPerPoll() { return readNumber(pop::MaximumMessagesPerPoll); }
uint32_t GetCommandTimeoutMs() { return readNumber(pop::CommandTimeout) * 1000; }
int64_t GetHistoryRetentionSeconds() { return static_cast<int64_t>(readNumber(pop::DaysToKeepEmailHistory)) * 86400; }
uint32_t GetPostRetrieveMessageWait() { return readNumber(pop::PostRetrieveMessageWait); }
uint32_t GetActivityLogEnabled() { return readNumber(pop::ActivityLogEnabled); }
uint32_t GetW3CLoggingEnabled() { return readNumber(pop::W3CLoggingEnabled); }
uint32_t GetW3CLoggingRolloverFrequency() { return readNumber(pop::W3CLoggingRolloverFrequency); }

}  // namespace zv::popc
