// The SMTP connector's settings table and its accessors.
#include "admin/smtp/smtp_settings.h"

#include <stdexcept>

#include "admin/console/console_messages.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"
#include "platform/registry.h"

namespace zv::console::ext {
namespace {

using K = ValueKind;
using zv::reg::Hive;

constexpr ValueScope kLocal = ValueScope::ThisMachine;
constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kLoginKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";
constexpr char kConnectorsKey[] = "SOFTWARE\\Zelvane\\Zelvane\\CONNECTORS";

SmtpSettingRow dword(std::string_view stem, std::string_view name, int32_t fallback = 0, bool passes = false,
                     std::string_view subkey = {}, ValueScope scope = ValueScope::Server, std::string_view key = {}) {
  return {stem, {.name = name, .kind = K::Dword, .defaultNumber = fallback, .scope = scope, .subkey = subkey, .key = key},
          passes};
}

SmtpSettingRow text(std::string_view stem, std::string_view name, bool passes = true, std::string_view subkey = {},
                    ValueScope scope = ValueScope::Server, std::string_view key = {}) {
  return {stem, {.name = name, .kind = K::String, .scope = scope, .subkey = subkey, .key = key}, passes};
}

std::vector<SmtpSettingRow> makeTable() {
  return {
      text("LocalDomainName", "Local Domain Name"),
      text("SMTPHostName", "Host Name"),
      text("LocalDNSServerList", "Local DNS Server List", false),
      text("BadMailNotificationSenderAddress", "Bad Mail Notification Sender Address"),
      dword("CRAMMD5AuthenticationEnabled", "CRAM-MD5 Authentication Enabled"),
      text("AuthMechanisms", "Code", false, "Extensions\\AUTH"),
      dword("AUTHStatus", "Status", 0, false, "Extensions\\AUTH"),
      dword("nsauthStatus", "Status", 0, false, "Extensions\\nsauth"),
      dword("SMTPCommandAllowed", "", 0, true, "commands"),
      text("AlternateCatchAllHeader", "Alternate CatchAll Header"),
      dword("AlternateCatchAllHeaderEnabled", "Alternate CatchAll Header Enabled", 0, true),
      dword("FixAuthenticatedSenderHeaders", "Fix Authenticated Sender Headers", 0, true),
      text("LocalIPAddresses", "Local IP Addresses"),
      dword("OutboundFailedMessageLifetime", "Outbound Failed Message Lifetime", 3),
      dword("FirstMessageRetryInterval", "First Message Retry Interval", 15),
      dword("SecondMessageRetryInterval", "Second Message Retry Interval", 30),
      dword("ThirdMessageRetryInterval", "Third Message Retry Interval", 60),
      dword("SubsequentMessageRetryInterval", "Subsequent Message Retry Interval", 240),
      dword("SMTPNoNDRGeneration", "No NDR Generation", 0, true),
      dword("NoDelayNotificationGeneration", "No Delay Notification Generation", 0, true),
      dword("DelayNotificationTime", "Delay Notification Time", 0, true),
      dword("ForwardAllOutboundEnabled", "Forward All Outbound Enabled"),
      text("ForwardAllOutboundHost", "Forward All Outbound Host"),
      dword("OutboundAuthenticationStatus", "Outbound Authentication Status"),
      text("OutboundUsername", "Outbound Username"),
      text("OutboundPassword", "Outbound Password"),
      dword("SmartHostProcessingMode", "SmartHost Processing Mode"),
      dword("SMTPActivityLogEnabled", "Activity Log Enabled"),
      text("SMTPActivityLogDirectory", "Activity Log Directory"),
      dword("SMTPDebugEnabled", "Debug Enabled"),
      text("SMTPDebugLogFileDirectory", "Debug Log File Directory"),
      dword("SMTPW3CLoggingEnabled", "W3C Logging Enabled", 0, true),
      text("SMTPW3CLoggingDirectory", "W3C Logging Directory"),
      dword("SMTPW3CLoggingRolloverFrequency", "W3C Logging Rollover Frequency", 0, true),
      dword("SMTPW3CLogField", "", 0, true, "Logging\\W3C"),
      dword("SMTPDefaultAccessAuthorization", "Default Access Authorization"),
      dword("DefaultRelayAccessAuthorization", "Default Relay Access Authorization"),
      dword("SPFEnabled", "SPF Enabled"),
      dword("SPFAction", "SPF Action"),
      dword("SPFUseTrustedForwarders", "SPF Use Trusted Forwarders"),
      dword("SPFAllowBackupMX", "SPF Allow Backup MX"),
      dword("SPFPassLocalIPs", "SPF Pass Local IPs", 1),
      dword("SPFLocalPolicyStatus", "SPF Local Policy Status"),
      text("SPFLocalPolicy", "SPF Local Policy"),
      dword("SPFBestGuessStatus", "SPF Best Guess Status"),
      text("SPFBestGuessPolicy", "SPF Best Guess Policy"),
      dword("SMTPListenPort", "Listen Port", 25),
      dword("SMTPListenPortSSLEnabled", "Listen Port SSL Enabled"),
      dword("SMTPAlternatePortEnabled", "Alternate Port Enabled"),
      dword("SMTPAlternatePort", "Alternate Port", 45),
      dword("SMTPAlternatePortSSLEnabled", "Alternate Port SSL Enabled"),
      dword("SMTPMaximumRecvThreads", "Maximum Recv Threads", 32),
      text("AdvertisedMaximumMessageSize", "Data", false, "Extensions\\DATA"),
      dword("EnforceInboundMessageSize", "Enforce inbound message size"),
      text("SMTPInboundServerBindings", "Inbound Server Bindings"),
      text("OutboundInterface", "Outbound Interface"),
      dword("ForceOutboundInterface", "Force Outbound Interface"),
      dword("SMTPCommandTimeout", "Command Timeout", 2000),
      dword("OutgoingPollInterval", "Outgoing Poll Interval", 3),
      dword("SMTPMaximumSendThreads", "Maximum Send Threads", 32, true),
      dword("LimitOutboundMessageSize", "Limit Outbound Message Size", 0, true),
      dword("MaximumOutboundMessageSize", "Maximum Outbound Message Size", 10000, true),
      dword("AllowSMTPRelay", "Allow SMTP Relay"),
      dword("AllowRelayForAuthenticatedSenders", "Allow Relay For Authenticated Senders"),
      dword("AllowRelayForPrivilegedIPRanges", "Allow Relay For Privileged IP Ranges"),
      dword("AllowRelayForLocalSenderAddresses", "Allow Relay For Local Sender Addresses"),
      dword("POPBeforeSMTP", "POP Before SMTP", 0, false, {}, ValueScope::Server, kLoginKey),
      dword("POPBeforeSMTPTime", "POP Before SMTP Time", 0, false, {}, ValueScope::Server, kLoginKey),
      dword("AuthenticationSource", "Authentication Source", 0, false, "Providers\\Authentication"),
      text("SMTPConnectorUsername", "SMTP Connector Username", true, "Providers\\Authentication"),
      text("SMTPConnectorPassword", "SMTP Connector Password", true, "Providers\\Authentication"),
      dword("ResolveSenderDomain", "Resolve Sender Domain"),
      dword("SenderMustBeValid", "Sender must be valid"),
      dword("LocalSendersMustAuthenticate", "Local Senders Must Authenticate"),
      dword("RequirePTR", "Require PTR"),
      dword("AllowDomainLiterals", "Allow Domain Literals"),
      dword("HideHeaderAddresses", "Hide Header Addresses"),
      dword("DisableCatchalls", "Disable catchalls"),
      dword("SMTPScrambleWelcomeEnabled", "Scramble Welcome Enabled"),
      text("SMTPWelcomeMessage", "Welcome Message"),
      dword("EnforceInboundRecipientLimits", "Enforce Inbound Recipient Limits"),
      dword("MaximumInboundRecipients", "Maximum Inbound Recipients", 300),
      dword("MaximumConversationErrors", "Maximum Conversation Errors"),
      dword("AutobanIPAddressesEnabled", "Autoban IP Addresses Enabled"),
      dword("IPWhiteListingStatus", "IP White Listing Status"),
      dword("DNSBlacklistingEnabled", "Enabled", 0, false, "Reverse DNS Blacklist", kLocal),
      dword("RDNSHandlingMode", "RDNS Handling Mode"),
      dword("URISBLStatus", "URI SBL Status", 0, false, {}, kLocal),
      dword("URISBLMode", "URI SBL Mode"),
      dword("BlockReportedIPAddresses", "Block Reported IPAddresses"),
      dword("ReportedIPAddressThreshold", "Reported IPAddress Threshold"),
      dword("ReportedIPAddressExpirationTime", "Reported IPAddress Expiration Time"),
      dword("GreylistIPAddresses", "Greylist IPAddresses"),
      dword("GreylistEntryExpirationTime", "Greylist Entry Expiration Time"),
      text("DNSBlacklistProcessingOrder", "Processing Order", false, "Reverse DNS Blacklist"),
      text("QueueRootDirectory", "Connector Root Directory", false, {}, ValueScope::Server, kConnectorsKey),
      text("ApplicationDirectory", "Application Directory", false, {}, ValueScope::Server, kRoot),
  };
}

bool holds(const char* const* names, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; ++i)
    if (name == names[i]) return true;
  return false;
}

// A number as text: a REG_DWORD's decimal text or a REG_SZ of digits; 0 otherwise.
int32_t numberOfText(const std::string& text) {
  if (text.empty()) return 0;
  try {
    return automation::Variant::text(text).toLong();
  } catch (const std::exception&) {
    return 0;
  }
}

bool isServiceKey(const std::string& service) {
  return !service.empty() && service.find('\\') == std::string::npos;
}

std::string serviceKeyOf(const std::string& service) { return std::string(kDnsBlacklistKey) + "\\" + service; }

}  // namespace

const char* const kSmtpCommands[10] = {"AUTH", "EHLO", "RSET", "HELP", "TURN", "EXPN", "VRFY", "SOML", "SAML", "SEND"};
const char* const kSmtpW3CFields[14] = {"date",         "time",          "c-ip",           "account",
                                        "s-ip",         "s-port",        "cs-method",      "cs-uri-stem",
                                        "cs-uri-query", "s-computername", "sc-bytes",      "cs-bytes",
                                        "time-taken",   "agent"};

const std::vector<SmtpSettingRow>& smtpSettingsTable() {
  static const std::vector<SmtpSettingRow> table = makeTable();
  return table;
}

const ServiceSchema& smtpSchema() {
  static const ServiceSchema schema = [] {
    ServiceSchema made{"ZVSMTPCS", kSmtpKey, {}};
    for (const SmtpSettingRow& row : smtpSettingsTable())
      if (!row.row.name.empty()) made.rows.push_back(row.row);
    return made;
  }();
  return schema;
}

void DeleteLocalKey(const std::string& parentKey, const std::string& subkey) {
  if (subkey.empty() || subkey.find('\\') != std::string::npos) return;
  const std::string key = parentKey + "\\" + subkey;
  // Only a key without subkeys of its own goes; every failure is ignored.
  if (!zv::reg::keyExists(Hive::LocalMachine, key) || !zv::reg::subkeys(Hive::LocalMachine, key).empty()) return;
  zv::reg::deleteKey(Hive::LocalMachine, key);
}

uint32_t DeleteLocalValue(const std::string& key, const std::string& name) {
  if (!zv::reg::getValue(Hive::LocalMachine, key, name)) return 2;
  return zv::reg::deleteValue(Hive::LocalMachine, key, name) ? 0 : 5;
}

std::string DNSBlacklistServiceKey(const std::string& name) { return name.substr(0, 10); }

// ---- The table's accessors.

const SmtpSettingRow& SMTPConnectorSettings::row(std::string_view stem) const {
  for (const SmtpSettingRow& row : smtpSettingsTable())
    if (row.stem == stem) return row;
  throw std::logic_error("no SMTP setting " + std::string(stem));
}

std::string SMTPConnectorSettings::keyOf(const SettingRow& row) const {
  std::string key(row.key.empty() ? std::string_view(kSmtpKey) : row.key);
  if (!row.subkey.empty()) key += "\\" + std::string(row.subkey);
  return key;
}

int32_t SMTPConnectorSettings::numberOf(const SmtpSettingRow& r, const std::string& key, const std::string& name,
                                        const std::string& server) const {
  const std::string& on = r.row.scope == kLocal ? std::string() : server;
  return registry_->GetDWORDValue(key, name, r.row.defaultNumber, on);
}

void SMTPConnectorSettings::write(const SmtpSettingRow& r, const std::string& key, const std::string& name,
                                  const std::string& data, const std::string& server) const {
  const std::string on = r.row.scope == kLocal ? std::string() : server;
  try {
    if (r.row.kind == K::Dword) registry_->SetDWORDValue(key, name, data, on);
    else registry_->SetStringValue(key, name, data, on);
  } catch (const automation::AutomationError&) {
    if (r.passesFailure) throw;
  }
}

int32_t SMTPConnectorSettings::number(std::string_view stem, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  if (r.row.kind == K::String) return numberOfText(text(stem, server));
  return numberOf(r, keyOf(r.row), std::string(r.row.name), server);
}

std::string SMTPConnectorSettings::text(std::string_view stem, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  return registry_->GetStringValue(keyOf(r.row), std::string(r.row.name), r.row.scope == kLocal ? "" : server);
}

void SMTPConnectorSettings::setNumber(std::string_view stem, int32_t value, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  if (stem == "SMTPMaximumRecvThreads") {
    // One more attempt after a refusal; a second one goes to the caller.
    try {
      registry_->SetDWORDValue(keyOf(r.row), std::string(r.row.name), std::to_string(value), server);
      return;
    } catch (const automation::AutomationError&) {
    }
    registry_->SetDWORDValue(keyOf(r.row), std::string(r.row.name), std::to_string(value), server);
    return;
  }
  write(r, keyOf(r.row), std::string(r.row.name), std::to_string(value), server);
}

void SMTPConnectorSettings::setText(std::string_view stem, const std::string& value, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  write(r, keyOf(r.row), std::string(r.row.name), value, server);
}

int32_t SMTPConnectorSettings::GetSMTPCommandAllowed(const std::string& command, const std::string& server) const {
  if (!holds(kSmtpCommands, 10, command)) throw std::logic_error("no SMTP command " + command);
  const SmtpSettingRow& r = row("SMTPCommandAllowed");
  return numberOf(r, keyOf(r.row), command, server);
}

void SMTPConnectorSettings::SetSMTPCommandAllowed(const std::string& command, int32_t value,
                                                  const std::string& server) const {
  if (!holds(kSmtpCommands, 10, command)) throw std::logic_error("no SMTP command " + command);
  const SmtpSettingRow& r = row("SMTPCommandAllowed");
  write(r, keyOf(r.row), command, std::to_string(value), server);
}

int32_t SMTPConnectorSettings::GetSMTPW3CLogField(const std::string& field, const std::string& server) const {
  if (!holds(kSmtpW3CFields, 14, field)) throw std::logic_error("no W3C field " + field);
  const SmtpSettingRow& r = row("SMTPW3CLogField");
  return numberOf(r, keyOf(r.row), field, server);
}

void SMTPConnectorSettings::SetSMTPW3CLogField(const std::string& field, int32_t value,
                                               const std::string& server) const {
  if (!holds(kSmtpW3CFields, 14, field)) throw std::logic_error("no W3C field " + field);
  const SmtpSettingRow& r = row("SMTPW3CLogField");
  write(r, keyOf(r.row), field, std::to_string(value), server);
}

int32_t SMTPConnectorSettings::localNumberAsText(const std::string& key, const std::string& name) const {
  return numberOfText(registry_->GetStringValue(key, name, ""));
}

int32_t SMTPConnectorSettings::GetDNSBlacklistingEnabled() const {
  const SmtpSettingRow& r = row("DNSBlacklistingEnabled");
  return localNumberAsText(keyOf(r.row), std::string(r.row.name));
}

void SMTPConnectorSettings::SetDNSBlacklistingEnabled(int32_t value) const {
  setNumber("DNSBlacklistingEnabled", value, "");
}

int32_t SMTPConnectorSettings::GetURISBLStatus() const {
  const SmtpSettingRow& r = row("URISBLStatus");
  return localNumberAsText(keyOf(r.row), std::string(r.row.name));
}

void SMTPConnectorSettings::SetURISBLStatus(int32_t value) const { setNumber("URISBLStatus", value, ""); }

void SMTPConnectorSettings::SetAllowRelayForAuthenticatedSenders(int32_t value, const std::string& server) const {
  setNumber("AllowRelayForAuthenticatedSenders", value, server);
  const int32_t status = value == 1 ? 1 : 0;
  setNumber("AUTHStatus", status, server);
  setNumber("nsauthStatus", status, server);
}

int32_t SMTPConnectorSettings::GetAuthenticationSource(const std::string& server) const {
  switch (number("AuthenticationSource", server)) {
    case 1: return 3;
    case 2: return 2;
    default: return 1;
  }
}

void SMTPConnectorSettings::SetAuthenticationSource(int32_t choice, const std::string& server) const {
  setNumber("AuthenticationSource", choice == 3 ? 1 : choice == 2 ? 2 : 0, server);
}

std::string SMTPConnectorSettings::GetQueueRootDirectory(const std::string& server) const {
  return text("QueueRootDirectory", server);
}

std::string SMTPConnectorSettings::GetSMTPOutgoingDirectory(const std::string& server) const {
  return CombinePath(GetQueueRootDirectory(server), "smtp\\outgoing");
}

std::string SMTPConnectorSettings::GetSMTPInboundDirectory(const std::string& server) const {
  return CombinePath(GetQueueRootDirectory(server), "smtp\\inbound");
}

std::string SMTPConnectorSettings::GetApplicationDirectory(const std::string& server) const {
  return text("ApplicationDirectory", server);
}

std::string SMTPConnectorSettings::CombinePath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) return directory + name;
  return directory + "\\" + name;
}

// ---- The SASL mechanism list.

bool SMTPConnectorSettings::HasAuthMechanism(const std::string& name, const std::string& server) const {
  return text("AuthMechanisms", server).find(name) != std::string::npos;
}

void SMTPConnectorSettings::AddAuthMechanism(const std::string& name, const std::string& server) const {
  const std::string list = text("AuthMechanisms", server);
  if (list.find(name) != std::string::npos) return;
  setText("AuthMechanisms", list.empty() ? name : list + " " + name, server);
}

void SMTPConnectorSettings::RemoveAuthMechanism(const std::string& name, const std::string& server) const {
  std::string list = text("AuthMechanisms", server);
  if (name.empty() || list.find(name) == std::string::npos) return;
  auto replaceAll = [&list](const std::string& what, const std::string& with) {
    for (size_t at = list.find(what); at != std::string::npos; at = list.find(what, at + with.size()))
      list.replace(at, what.size(), with);
  };
  replaceAll(" " + name + " ", " ");
  replaceAll(" " + name, "");
  replaceAll(name + " ", "");
  if (list == name) list.clear();
  setText("AuthMechanisms", list, server);
}

// ---- The DNS blacklist services.

std::string SMTPConnectorSettings::GetDNSBlacklistName(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), "Name", "") : std::string();
}

std::string SMTPConnectorSettings::GetDNSBlacklistDescription(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), "Description", "") : std::string();
}

std::string SMTPConnectorSettings::GetDNSBlacklistNameServer(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), "Name Server", "") : std::string();
}

std::string SMTPConnectorSettings::GetDNSBlacklistResponse(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), "Response", "") : std::string();
}

int32_t SMTPConnectorSettings::GetDNSBlacklistRecordType(const std::string& service) const {
  return isServiceKey(service) ? localNumberAsText(serviceKeyOf(service), "Record Type") : 0;
}

int32_t SMTPConnectorSettings::GetDNSBlacklistCustom(const std::string& service) const {
  return isServiceKey(service) ? localNumberAsText(serviceKeyOf(service), "Custom") : 0;
}

int32_t SMTPConnectorSettings::GetDNSBlacklistType(const std::string& service, const std::string& server) const {
  return isServiceKey(service) ? registry_->GetDWORDValue(serviceKeyOf(service), "Type", 0, server) : 0;
}

namespace {

// Writers of the service values ignore every failure.
template <class F>
void quietly(F write) {
  try {
    write();
  } catch (const automation::AutomationError&) {
  }
}

}  // namespace

void SMTPConnectorSettings::SetDNSBlacklistName(const std::string& service, const std::string& text) const {
  if (isServiceKey(service)) registry_->SetStringValue(serviceKeyOf(service), "Name", text, "");
}

void SMTPConnectorSettings::SetDNSBlacklistNameServer(const std::string& service, const std::string& text) const {
  if (isServiceKey(service)) registry_->SetStringValue(serviceKeyOf(service), "Name Server", text, "");
}

void SMTPConnectorSettings::SetDNSBlacklistResponse(const std::string& service, const std::string& text) const {
  if (isServiceKey(service)) registry_->SetStringValue(serviceKeyOf(service), "Response", text, "");
}

void SMTPConnectorSettings::SetDNSBlacklistType(const std::string& service, int32_t value) const {
  if (isServiceKey(service)) registry_->SetDWORDValue(serviceKeyOf(service), "Type", std::to_string(value), "");
}

void SMTPConnectorSettings::SetDNSBlacklistRecordType(const std::string& service, int32_t value) const {
  if (isServiceKey(service)) registry_->SetDWORDValue(serviceKeyOf(service), "Record Type", std::to_string(value), "");
}

void SMTPConnectorSettings::SetDNSBlacklistCustom(const std::string& service, int32_t value) const {
  if (isServiceKey(service)) registry_->SetDWORDValue(serviceKeyOf(service), "Custom", std::to_string(value), "");
}

int32_t SMTPConnectorSettings::GetDNSBlacklistStatus(const std::string& service, const std::string& server) const {
  return isServiceKey(service) ? registry_->GetDWORDValue(serviceKeyOf(service), "Status", 0, server) : 0;
}

int32_t SMTPConnectorSettings::GetDNSBlacklistSURBLStatus(const std::string& service,
                                                          const std::string& server) const {
  return isServiceKey(service) ? registry_->GetDWORDValue(serviceKeyOf(service), "SURBL Status", 0, server) : 0;
}

void SMTPConnectorSettings::SetDNSBlacklistStatus(const std::string& service, int32_t value,
                                                  const std::string& server) const {
  if (!isServiceKey(service)) return;
  quietly([&] { registry_->SetDWORDValue(serviceKeyOf(service), "Status", std::to_string(value), server); });
}

void SMTPConnectorSettings::SetDNSBlacklistSURBLStatus(const std::string& service, int32_t value,
                                                       const std::string& server) const {
  if (!isServiceKey(service)) return;
  quietly([&] { registry_->SetDWORDValue(serviceKeyOf(service), "SURBL Status", std::to_string(value), server); });
}

void SMTPConnectorSettings::SetDNSBlacklistProcessingOrder(const std::string& order, const std::string& server) const {
  quietly([&] { setText("DNSBlacklistProcessingOrder", order, server); });
}

void SMTPConnectorSettings::RebuildDNSBlacklistProcessingOrder(const std::string& server) const {
  std::string order;
  // A parent key that is missing means there are no services.
  if (zv::reg::keyExists(Hive::LocalMachine, kDnsBlacklistKey))
    for (const std::string& service : zv::reg::subkeys(Hive::LocalMachine, kDnsBlacklistKey))
      order += (order.empty() ? "" : ",") + service;
  SetDNSBlacklistProcessingOrder(order, server);
}

DNSBlacklistService SMTPConnectorSettings::LoadDNSBlacklistService(const std::string& service) const {
  DNSBlacklistService loaded;
  loaded.key = service;
  loaded.description = GetDNSBlacklistDescription(service);
  loaded.name = GetDNSBlacklistName(service);
  loaded.status = GetDNSBlacklistStatus(service, "");
  loaded.nameServer = GetDNSBlacklistNameServer(service);
  loaded.type = GetDNSBlacklistType(service, "");
  loaded.recordType = GetDNSBlacklistRecordType(service);
  loaded.custom = GetDNSBlacklistCustom(service);
  loaded.response = GetDNSBlacklistResponse(service);
  return loaded;
}

void SMTPConnectorSettings::RemoveDNSBlacklistService(const std::string& service) const {
  if (!isServiceKey(service)) return;
  DeleteLocalKey(kDnsBlacklistKey, service);
  RebuildDNSBlacklistProcessingOrder("");
}

}  // namespace zv::console::ext
