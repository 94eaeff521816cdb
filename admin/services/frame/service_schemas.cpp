// The settings views of the service keys: the declared settings each
// service extension edits, in the order its pages use them. A getter's
// default is the console's column of the declaration (its pages show what
// the getters return).
#include "admin/services/frame/service_settings.h"
#include "common/service_names.h"
#include "common/settings/tables/connector_w3c.h"
#include "common/settings/tables/httpmail.h"
#include "common/settings/tables/imap.h"
#include "common/settings/tables/pop.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/retrieval.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/service_w3c.h"
#include "common/settings/tables/transfer_agent.h"

namespace zv::console::ext {

namespace st = zv::settings;

namespace {

// What every logging page and W3C dialog reads and writes.
std::vector<SettingRow> withLogging(std::vector<SettingRow> rows, const LogSettings& logs, std::string_view w3cSubkey) {
  for (const st::Setting* setting :
       {logs.activityEnabled, logs.debugEnabled, logs.activityDirectory, logs.debugDirectory})
    rows.emplace_back(*setting);
  if (!logs.w3cFields) return rows;
  for (const st::Setting* setting : {logs.w3cEnabled, logs.w3cDirectory, logs.w3cRollover}) rows.emplace_back(*setting);
  for (SettingRow& row : W3CFieldRows(*logs.w3cFields, w3cSubkey)) rows.push_back(row);
  return rows;
}

ServiceSchema schemaOf(std::string_view service, std::string_view key, std::vector<const st::Setting*> settings,
                       LogSettings logs, std::string_view w3cSubkey = {}) {
  std::vector<SettingRow> rows;
  for (const st::Setting* setting : settings) rows.emplace_back(*setting);
  return {service, key, withLogging(std::move(rows), logs, w3cSubkey), logs, w3cSubkey};
}

}  // namespace

const W3CFieldRow kW3CFields[14] = {
    {"Date (date)", st::service_w3c::Date.name.data()},
    {"Time (time)", st::service_w3c::Time.name.data()},
    {"Client IP Address (c-ip)", st::service_w3c::ClientIP.name.data()},
    {"Zelvane Account", st::service_w3c::Account.name.data()},
    {"Server IP Address (s-ip)", st::service_w3c::ServerIP.name.data()},
    {"Server Port (s-port)", st::service_w3c::ServerPort.name.data()},
    {"Method (cs-method)", st::service_w3c::Method.name.data()},
    {"URI Strem (cs-uri-stem)", st::service_w3c::UriStem.name.data()},
    {"URI Query (cs-uri-query)", st::service_w3c::UriQuery.name.data()},
    {"Server Name (s-computername)", st::service_w3c::ComputerName.name.data()},
    {"Bytes Sent (sc-bytes)", st::service_w3c::BytesSent.name.data()},
    {"Bytes Received (cs-bytes)", st::service_w3c::BytesReceived.name.data()},
    {"Time Taken (time-taken)", st::service_w3c::TimeTaken.name.data()},
    {"User Agent (cs(User-Agent))", st::service_w3c::Agent.name.data()},
};

const ServiceSchema& rootSchema() {
  static const ServiceSchema schema{"", ZV_SETTINGS_ROOT, {SettingRow(st::root::AdminWinsockEnabled)}};
  return schema;
}

const ServiceSchema& popSchema() {
  namespace pop = st::pop;
  // The listener, then the connection bound the POP3 service enforces (with
  // "Limit Receive Threads", which the console leaves alone).
  static const ServiceSchema schema = schemaOf(
      zv::services::kPop3Service, pop::kKey,
      {&pop::ListenPort, &pop::AlternatePortEnabled, &pop::AlternatePort, &pop::ListenPortSSLEnabled,
       &pop::AlternatePortSSLEnabled, &pop::InboundServerBindings, &pop::Extensions, &pop::MaximumRecvThreads,
       &pop::APOPEnabled, &pop::AlternateAtCharacters, &pop::ClientTimeout, &pop::WelcomeMessage,
       &pop::ScrambleWelcomeEnabled, &pop::ConcurrentAccessEnabled, &pop::DefaultAccessAuthorization},
      ZV_W3C_LOG_SETTINGS(pop, st::service_w3c::kTable), "POP");
  return schema;
}

const ServiceSchema& imapSchema() {
  namespace imap = st::imap;
  static const ServiceSchema schema = schemaOf(
      zv::services::kImapService, imap::kKey,
      {&imap::ListenPort, &imap::AlternatePortEnabled, &imap::AlternatePort, &imap::ListenPortSSLEnabled,
       &imap::AlternatePortSSLEnabled, &imap::InboundServerBindings, &imap::Extensions, &imap::LimitReceiveThreads,
       &imap::MaximumRecvThreads, &imap::PublicFoldersEnabled, &imap::IdleTimeout},
      ZV_W3C_LOG_SETTINGS(imap, st::service_w3c::kTable), "IMAP");
  return schema;
}

const ServiceSchema& postofficeConnectorSchema() {
  namespace sf = st::postoffice_connector;
  static const ServiceSchema schema = schemaOf(
      zv::services::kPostofficeConnector, ZV_SETTINGS_ROOT "\\Connectors\\SF",
      {&sf::PostmasterReceivesMailWhenQuotaExceeded, &sf::QuotaExceededNotificationMode, &sf::QuotaEnumerationMode,
       &sf::NoNDRGeneration, &sf::ForceRemailing, &sf::RedirectionEnabled, &sf::AutoRespondersEnabled,
       &sf::AutoResponderReplyMode},
      ZV_LOG_SETTINGS(sf));
  return schema;
}

const ServiceSchema& httpMailSchema() {
  namespace http = st::httpmail;
  static const ServiceSchema schema = schemaOf(
      zv::services::kHttpMailService, ZV_SETTINGS_ROOT "\\services\\HTTPMail",
      {&http::ListenPort, &http::CommandTimeout, &http::PublicFoldersEnabled, &http::InboundServerBindings},
      ZV_W3C_LOG_SETTINGS(http, st::service_w3c::kTable), "HTTPMail");
  return schema;
}

const ServiceSchema& mtaSchema() {
  namespace mta = st::transfer_agent;
  static const ServiceSchema schema = schemaOf(
      zv::services::kTransferAgent, ZV_SETTINGS_ROOT "\\agents\\MTA",
      {&mta::InboundCommandMessageMaxDeliverTime, &mta::MaximumTransferThreads, &mta::PickupEventEnabled,
       &mta::PickupEventCommand},
      ZV_LOG_SETTINGS(mta));
  return schema;
}

// The POP retrieval connector's General page and its inbound queue view.
const ServiceSchema& retrievalSchema() {
  namespace popc = st::retrieval;
  static const ServiceSchema schema = schemaOf(
      zv::services::kPopRetrievalConnector, ZV_SETTINGS_ROOT "\\Connectors\\POP",
      {&popc::InboundPollInterval, &popc::MaximumThreads, &popc::DaysToKeepEmailHistory, &popc::AddReceivedHeader,
       &popc::InboundDirectory},
      ZV_W3C_LOG_SETTINGS(popc, st::connector_w3c::kTable), "POP");
  return schema;
}

}  // namespace zv::console::ext
