// The SMTP connector's settings table and its accessors.
#include "admin/smtp/smtp_settings.h"

#include <stdexcept>

#include "admin/console/console_messages.h"
#include "admin/console/setting_view.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/connector_w3c.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/dns_blacklist.h"
#include "common/settings/tables/dns_blacklist_service.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "common/settings/tables/smtp_auth_extension.h"
#include "common/settings/tables/smtp_authentication.h"
#include "common/settings/tables/smtp_commands.h"
#include "common/settings/tables/smtp_data_extension.h"
#include "common/settings/tables/smtp_nsauth_extension.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"
#include "platform/registry.h"

namespace zv::console::ext {
namespace {

namespace st = zv::settings;
using K = ValueKind;
using zv::reg::Hive;

// A row of a declared setting; passes: a remote refusal while writing it
// goes to the caller.
SmtpSettingRow row(std::string_view stem, const st::Setting& declared, bool passes = false, bool thisMachine = false) {
  // family stays unset here: a row has either one declared setting or a family.
  return {stem, SettingRow(declared, {}, thisMachine), passes};
}
// Differs from row() only in that a refusal goes to the caller by default. The value kind still
// comes from the declaration, not from the name of this helper.
SmtpSettingRow text(std::string_view stem, const st::Setting& declared, bool passes = true) {
  return row(stem, declared, passes);
}
// A keyed family: the values of one table, named by the caller.
SmtpSettingRow family(std::string_view stem, const st::Table& table, std::string_view subkey) {
  // The SettingRow is left without a declared setting, by which smtpSchema knows to skip it. Such
  // a row must go through familyKey, since keyOf dereferences the setting.
  SmtpSettingRow made{stem, SettingRow(), true};
  // Only the address is kept, so the table must live as long as the row; the callers pass the
  // declared tables.
  made.family = &table;
  made.row.subkey = subkey;
  return made;
}

// The stem is what the accessors look a row up by, and the first match wins. A stem without a row
// shows only at run time, as a std::logic_error. The order here is also the order in which
// smtpSchema adds the rows.
std::vector<SmtpSettingRow> makeTable() {
  namespace smtp = st::smtp;
  return {
      text("LocalDomainName", smtp::LocalDomainName),
      text("SMTPHostName", smtp::HostName),
      text("LocalDNSServerList", smtp::LocalDNSServerList, false),
      text("BadMailNotificationSenderAddress", smtp::BadMailNotificationSenderAddress),
      row("CRAMMD5AuthenticationEnabled", smtp::CRAMMD5AuthenticationEnabled),
      text("AuthMechanisms", st::smtp_auth_extension::Code, false),
      row("AUTHStatus", st::smtp_auth_extension::Status),
      row("nsauthStatus", st::smtp_nsauth_extension::Status),
      family("SMTPCommandAllowed", st::smtp_commands::kTable, {}),
      text("AlternateCatchAllHeader", smtp::AlternateCatchAllHeader),
      row("AlternateCatchAllHeaderEnabled", smtp::AlternateCatchAllHeaderEnabled, true),
      row("FixAuthenticatedSenderHeaders", smtp::FixAuthenticatedSenderHeaders, true),
      text("LocalIPAddresses", smtp::LocalIPAddresses),
      row("OutboundFailedMessageLifetime", smtp::OutboundFailedMessageLifetime),
      row("FirstMessageRetryInterval", smtp::FirstMessageRetryInterval),
      row("SecondMessageRetryInterval", smtp::SecondMessageRetryInterval),
      row("ThirdMessageRetryInterval", smtp::ThirdMessageRetryInterval),
      row("SubsequentMessageRetryInterval", smtp::SubsequentMessageRetryInterval),
      row("SMTPNoNDRGeneration", smtp::NoNDRGeneration, true),
      row("NoDelayNotificationGeneration", smtp::NoDelayNotificationGeneration, true),
      row("DelayNotificationTime", smtp::DelayNotificationTime, true),
      row("ForwardAllOutboundEnabled", smtp::ForwardAllOutboundEnabled),
      text("ForwardAllOutboundHost", smtp::ForwardAllOutboundHost),
      row("OutboundAuthenticationStatus", smtp::OutboundAuthenticationStatus),
      text("OutboundUsername", smtp::OutboundUsername),
      text("OutboundPassword", smtp::OutboundPassword),
      row("SmartHostProcessingMode", smtp::SmartHostProcessingMode),
      row("SMTPActivityLogEnabled", smtp::ActivityLogEnabled),
      text("SMTPActivityLogDirectory", smtp::ActivityLogDirectory),
      row("SMTPDebugEnabled", smtp::DebugEnabled),
      text("SMTPDebugLogFileDirectory", smtp::DebugLogFileDirectory),
      row("SMTPW3CLoggingEnabled", smtp::W3CLoggingEnabled, true),
      text("SMTPW3CLoggingDirectory", smtp::W3CLoggingDirectory),
      row("SMTPW3CLoggingRolloverFrequency", smtp::W3CLoggingRolloverFrequency, true),
      family("SMTPW3CLogField", st::connector_w3c::kTable, "SMTP"),
      row("SMTPDefaultAccessAuthorization", smtp::DefaultAccessAuthorization),
      row("DefaultRelayAccessAuthorization", smtp::DefaultRelayAccessAuthorization),
      row("SPFEnabled", smtp::SPFEnabled),
      row("SPFAction", smtp::SPFAction),
      row("SPFUseTrustedForwarders", smtp::SPFUseTrustedForwarders),
      row("SPFAllowBackupMX", smtp::SPFAllowBackupMX),
      row("SPFPassLocalIPs", smtp::SPFPassLocalIPs),
      row("SPFLocalPolicyStatus", smtp::SPFLocalPolicyStatus),
      text("SPFLocalPolicy", smtp::SPFLocalPolicy),
      row("SPFBestGuessStatus", smtp::SPFBestGuessStatus),
      text("SPFBestGuessPolicy", smtp::SPFBestGuessPolicy),
      row("SMTPListenPort", smtp::ListenPort),
      row("SMTPListenPortSSLEnabled", smtp::ListenPortSSLEnabled),
      row("SMTPAlternatePortEnabled", smtp::AlternatePortEnabled),
      row("SMTPAlternatePort", smtp::AlternatePort),
      row("SMTPAlternatePortSSLEnabled", smtp::AlternatePortSSLEnabled),
      row("SMTPMaximumRecvThreads", smtp::MaximumRecvThreads),
      text("AdvertisedMaximumMessageSize", st::smtp_data_extension::Data, false),
      row("EnforceInboundMessageSize", smtp::EnforceInboundMessageSize),
      text("SMTPInboundServerBindings", smtp::InboundServerBindings),
      text("OutboundInterface", smtp::OutboundInterface),
      row("ForceOutboundInterface", smtp::ForceOutboundInterface),
      row("SMTPCommandTimeout", smtp::CommandTimeout),
      row("OutgoingPollInterval", smtp::OutgoingPollInterval),
      row("SMTPMaximumSendThreads", smtp::MaximumSendThreads, true),
      row("LimitOutboundMessageSize", smtp::LimitOutboundMessageSize, true),
      row("MaximumOutboundMessageSize", smtp::MaximumOutboundMessageSize, true),
      row("AllowSMTPRelay", smtp::AllowSMTPRelay),
      row("AllowRelayForAuthenticatedSenders", smtp::AllowRelayForAuthenticatedSenders),
      row("AllowRelayForPrivilegedIPRanges", smtp::AllowRelayForPrivilegedIPRanges),
      row("AllowRelayForLocalSenderAddresses", smtp::AllowRelayForLocalSenderAddresses),
      row("POPBeforeSMTP", st::authentication::POPBeforeSMTP),
      row("POPBeforeSMTPTime", st::authentication::POPBeforeSMTPTime),
      row("AuthenticationSource", st::smtp_authentication::AuthenticationSource),
      text("SMTPConnectorUsername", st::smtp_authentication::SMTPConnectorUsername),
      text("SMTPConnectorPassword", st::smtp_authentication::SMTPConnectorPassword),
      row("ResolveSenderDomain", smtp::ResolveSenderDomain),
      row("SenderMustBeValid", smtp::SenderMustBeValid),
      row("LocalSendersMustAuthenticate", smtp::LocalSendersMustAuthenticate),
      row("RequirePTR", smtp::RequirePTR),
      row("AllowDomainLiterals", smtp::AllowDomainLiterals),
      row("HideHeaderAddresses", smtp::HideHeaderAddresses),
      row("DisableCatchalls", smtp::DisableCatchalls),
      row("SMTPScrambleWelcomeEnabled", smtp::ScrambleWelcomeEnabled),
      text("SMTPWelcomeMessage", smtp::WelcomeMessage),
      row("EnforceInboundRecipientLimits", smtp::EnforceInboundRecipientLimits),
      row("MaximumInboundRecipients", smtp::MaximumInboundRecipients),
      row("MaximumConversationErrors", smtp::MaximumConversationErrors),
      row("AutobanIPAddressesEnabled", smtp::AutobanIPAddressesEnabled),
      row("IPWhiteListingStatus", smtp::IPWhiteListingStatus),
      // The page reads and writes these two on this machine whatever the server.
      row("DNSBlacklistingEnabled", st::dns_blacklist::Enabled, false, true),
      row("RDNSHandlingMode", smtp::RDNSHandlingMode),
      row("URISBLStatus", smtp::URISBLStatus, false, true),
      row("URISBLMode", smtp::URISBLMode),
      row("BlockReportedIPAddresses", smtp::BlockReportedIPAddresses),
      row("ReportedIPAddressThreshold", smtp::ReportedIPAddressThreshold),
      row("ReportedIPAddressExpirationTime", smtp::ReportedIPAddressExpirationTime),
      row("GreylistIPAddresses", smtp::GreylistIPAddresses),
      row("GreylistEntryExpirationTime", smtp::GreylistEntryExpirationTime),
      text("DNSBlacklistProcessingOrder", st::dns_blacklist::ProcessingOrder, false),
      text("QueueRootDirectory", st::connectors::ConnectorRootDirectory, false),
      text("ApplicationDirectory", st::root::ApplicationDirectory, false),
  };
}

// An exact, case-sensitive comparison, so the caller must use the spelling of the declared value
// names.
bool holds(const char* const* names, size_t count, const std::string& name) {
  for (size_t i = 0; i < count; ++i)
    if (name == names[i]) return true;
  return false;
}

// A number as text: a REG_DWORD's decimal text or a REG_SZ of digits; 0 otherwise.
int32_t numberOfText(const std::string& text) {
  // Empty text is answered directly, without going through a failed conversion.
  if (text.empty()) return 0;
  try {
    return automation::Variant::text(text).toLong();
  } catch (const std::exception&) {
    return 0;
  }
}

// A service name becomes one level of a registry path. Empty it would not name a key of its own,
// and with a backslash it would name a deeper one.
bool isServiceKey(const std::string& service) {
  return !service.empty() && service.find('\\') == std::string::npos;
}

namespace bl = st::dns_blacklist_service;

// Name stands in for the whole service table: all values of a service are read and written under
// this one key, each with its own value name.
std::string serviceKeyOf(const std::string& service) { return ViewKey(bl::Name, service, {kSmtpKey}); }
// The registry calls take a std::string, so the declared name is copied into one.
std::string nameOf(const st::Setting& setting) { return std::string(setting.name); }

}  // namespace

// data() is used as a C string, so the declared names must be null-terminated literals. The count
// 10 is repeated where holds() is called, and both must change together.
const char* const kSmtpCommands[10] = {
    st::smtp_commands::Auth.name.data(), st::smtp_commands::Ehlo.name.data(), st::smtp_commands::Rset.name.data(),
    st::smtp_commands::Help.name.data(), st::smtp_commands::Turn.name.data(), st::smtp_commands::Expn.name.data(),
    st::smtp_commands::Vrfy.name.data(), st::smtp_commands::Soml.name.data(), st::smtp_commands::Saml.name.data(),
    st::smtp_commands::Send.name.data()};
// In the order the logging page lists them.
const char* const kSmtpW3CFields[14] = {
    st::connector_w3c::Date.name.data(),         st::connector_w3c::Time.name.data(),
    st::connector_w3c::ClientIP.name.data(),     st::connector_w3c::Account.name.data(),
    st::connector_w3c::ServerIP.name.data(),     st::connector_w3c::ServerPort.name.data(),
    st::connector_w3c::Method.name.data(),       st::connector_w3c::UriStem.name.data(),
    st::connector_w3c::UriQuery.name.data(),     st::connector_w3c::ComputerName.name.data(),
    st::connector_w3c::BytesSent.name.data(),    st::connector_w3c::BytesReceived.name.data(),
    st::connector_w3c::TimeTaken.name.data(),    st::connector_w3c::Agent.name.data()};

// Built on first use, once even with several threads, and constant from then on. The references
// that row() returns therefore stay valid until the program ends.
const std::vector<SmtpSettingRow>& smtpSettingsTable() {
  static const std::vector<SmtpSettingRow> table = makeTable();
  return table;
}

// Derived from the settings table, so a setting added in makeTable appears here without a second
// entry.
const ServiceSchema& smtpSchema() {
  static const ServiceSchema schema = [] {
    ServiceSchema made{"ZVSMTPCS", kSmtpKey, {}, ZV_W3C_LOG_SETTINGS(st::smtp, st::connector_w3c::kTable), "SMTP"};
    // Family rows carry no setting of their own and are passed over; the W3C fields follow below
    // as one row each.
    for (const SmtpSettingRow& row : smtpSettingsTable())
      if (row.row.setting) made.rows.push_back(row.row);
    for (SettingRow& row : W3CFieldRows(st::connector_w3c::kTable, "SMTP")) made.rows.push_back(row);
    return made;
  }();
  return schema;
}

// Removes one key directly below parentKey, and tells the caller nothing about whether it did.
void DeleteLocalKey(const std::string& parentKey, const std::string& subkey) {
  // An empty name or one with a backslash would address something other than a direct child of
  // parentKey.
  if (subkey.empty() || subkey.find('\\') != std::string::npos) return;
  const std::string key = parentKey + "\\" + subkey;
  // Only a key without subkeys of its own goes; every failure is ignored.
  if (!zv::reg::keyExists(Hive::LocalMachine, key) || !zv::reg::subkeys(Hive::LocalMachine, key).empty()) return;
  zv::reg::deleteKey(Hive::LocalMachine, key);
}

// Gives 0 when the value was deleted, 2 when there was none to begin with, and 5 when the deletion
// failed.
uint32_t DeleteLocalValue(const std::string& key, const std::string& name) {
  if (!zv::reg::getValue(Hive::LocalMachine, key, name)) return 2;
  return zv::reg::deleteValue(Hive::LocalMachine, key, name) ? 0 : 5;
}

// The key is the first ten characters of the name: "sbl.example.org" becomes "sbl.exampl", and a
// shorter name stays whole. Names that agree in their first ten characters share one key.
std::string DNSBlacklistServiceKey(const std::string& name) { return name.substr(0, 10); }

// ---- The table's accessors.

const SmtpSettingRow& SMTPConnectorSettings::row(std::string_view stem) const {
  for (const SmtpSettingRow& row : smtpSettingsTable())
    if (row.stem == stem) return row;
  // A wrong stem is a programming error. As write() and quietly() catch only AutomationError, this
  // one gets through both.
  throw std::logic_error("no SMTP setting " + std::string(stem));
}

// Needs a row with a declared setting. For the two family rows use familyKey.
std::string SMTPConnectorSettings::keyOf(const SettingRow& row) const {
  return ViewKey(*row.setting, row.subkey, {kSmtpKey});
}

// All values of a family lie in the same key, so the table's first setting is enough to find it.
// The table must therefore not be empty.
std::string SMTPConnectorSettings::familyKey(const SmtpSettingRow& r) const {
  // The table holds pointers to settings, hence the two dereferences.
  const st::Setting& first = **r.family->begin();
  return ViewKey(first, r.row.subkey, {kSmtpKey});
}

// Key and value name come from the caller, so single settings and families share this path; only
// the scope is taken from the row.
int32_t SMTPConnectorSettings::numberOf(const SmtpSettingRow& r, const std::string& key, const std::string& name,
                                        int32_t fallback, const std::string& server) const {
  // A ThisMachine row drops the server the caller named. The conditional makes a temporary string
  // either way, which the reference keeps alive to the end of the function.
  const std::string& on = r.row.scope == ValueScope::ThisMachine ? std::string() : server;
  return registry_->GetDWORDValue(key, name, fallback, on);
}

// The common way out for setNumber, setText and the family setters. Data arrives as text for both
// kinds of value, a number in decimal.
void SMTPConnectorSettings::write(const SmtpSettingRow& r, const std::string& key, const std::string& name,
                                  const std::string& data, const std::string& server) const {
  const std::string on = r.row.scope == ValueScope::ThisMachine ? std::string() : server;
  try {
    // The declared kind picks the registry type, so setText on a Dword row still writes a DWORD.
    if (r.row.kind == K::Dword) registry_->SetDWORDValue(key, name, data, on);
    else registry_->SetStringValue(key, name, data, on);
  } catch (const automation::AutomationError&) {
    // Without passesFailure the refusal ends here and the caller is not told: SMTPListenPort fails
    // silently, while SMTPHostName throws. Exceptions of other types pass in both cases.
    if (r.passesFailure) throw;
  }
}

// The declared kind decides how the value is read, and with it what stands in for a value that
// gives no number.
int32_t SMTPConnectorSettings::number(std::string_view stem, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  // A setting declared as a string is converted from its text, and gives 0 when that is no number.
  if (r.row.kind == K::String) return numberOfText(text(stem, server));
  // A Dword setting falls back to the console default from its declaration.
  return numberOf(r, keyOf(r.row), std::string(r.row.name), static_cast<int32_t>(r.row.setting->consoleDefaultNumber()),
                  server);
}

// Usable for any row with a declared setting, and free of a fallback of its own; number() builds
// on it for string settings.
std::string SMTPConnectorSettings::text(std::string_view stem, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  return registry_->GetStringValue(keyOf(r.row), std::string(r.row.name),
                                   r.row.scope == ValueScope::ThisMachine ? "" : server);
}

void SMTPConnectorSettings::setNumber(std::string_view stem, int32_t value, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  // Compared by address, as the declared settings are single objects. This one goes around
  // write(), whose row would otherwise swallow the refusal.
  if (r.row.setting == &st::smtp::MaximumRecvThreads) {
    // One more attempt after a refusal; a second one goes to the caller.
    try {
      registry_->SetDWORDValue(keyOf(r.row), std::string(r.row.name), std::to_string(value), server);
      return;
    } catch (const automation::AutomationError&) {
    }
    // Outside the try block, so an error from this second attempt leaves the function.
    registry_->SetDWORDValue(keyOf(r.row), std::string(r.row.name), std::to_string(value), server);
    return;
  }
  // The decimal text suits both kinds: write() stores it as a DWORD or as a string, as declared.
  write(r, keyOf(r.row), std::string(r.row.name), std::to_string(value), server);
}

// The text is written as given, without a check. Whether a refusal is reported depends on the row,
// as for numbers.
void SMTPConnectorSettings::setText(std::string_view stem, const std::string& value, const std::string& server) const {
  const SmtpSettingRow& r = row(stem);
  write(r, keyOf(r.row), std::string(r.row.name), value, server);
}

// Finds the row by the address of the declared setting, so a copy of the setting is not found.
// Family rows hold no setting and cannot match.
const SmtpSettingRow& SMTPConnectorSettings::row(const st::Setting& setting) const {
  for (const SmtpSettingRow& row : smtpSettingsTable())
    if (row.row.setting == &setting) return row;
  throw std::logic_error("no SMTP setting " + std::string(setting.name));
}

// The command is itself the value name in the family's key, and a missing value reads as 0.
int32_t SMTPConnectorSettings::GetSMTPCommandAllowed(const std::string& command, const std::string& server) const {
  // Tested before the registry is touched, so that only the ten declared names can be used as a
  // value name.
  if (!holds(kSmtpCommands, 10, command)) throw std::logic_error("no SMTP command " + command);
  const SmtpSettingRow& r = row("SMTPCommandAllowed");
  return numberOf(r, familyKey(r), command, 0, server);
}

// Refuses the same names as the getter. The family row passes failures on, so a refused write
// reaches the caller.
void SMTPConnectorSettings::SetSMTPCommandAllowed(const std::string& command, int32_t value,
                                                  const std::string& server) const {
  if (!holds(kSmtpCommands, 10, command)) throw std::logic_error("no SMTP command " + command);
  const SmtpSettingRow& r = row("SMTPCommandAllowed");
  write(r, familyKey(r), command, std::to_string(value), server);
}

// Works as GetSMTPCommandAllowed does, on the fourteen W3C fields and under the SMTP subkey of
// their table.
int32_t SMTPConnectorSettings::GetSMTPW3CLogField(const std::string& field, const std::string& server) const {
  if (!holds(kSmtpW3CFields, 14, field)) throw std::logic_error("no W3C field " + field);
  const SmtpSettingRow& r = row("SMTPW3CLogField");
  return numberOf(r, familyKey(r), field, 0, server);
}

// The name is checked before anything is written, and a refusal by the registry goes to the
// caller.
void SMTPConnectorSettings::SetSMTPW3CLogField(const std::string& field, int32_t value,
                                               const std::string& server) const {
  if (!holds(kSmtpW3CFields, 14, field)) throw std::logic_error("no W3C field " + field);
  const SmtpSettingRow& r = row("SMTPW3CLogField");
  write(r, familyKey(r), field, std::to_string(value), server);
}

// Read as text and then converted, so the number is found whether it is stored as a DWORD or as a
// string of digits. Anything else gives 0.
int32_t SMTPConnectorSettings::localNumberAsText(const std::string& key, const std::string& name) const {
  return numberOfText(registry_->GetStringValue(key, name, ""));
}

// Takes this way instead of number(), so the declared console default plays no part: without a
// usable value the answer is 0.
int32_t SMTPConnectorSettings::GetDNSBlacklistingEnabled() const {
  const SmtpSettingRow& r = row("DNSBlacklistingEnabled");
  return localNumberAsText(keyOf(r.row), std::string(r.row.name));
}

// The row has ThisMachine scope and does not pass failures, so a refused write goes unnoticed by
// the caller.
void SMTPConnectorSettings::SetDNSBlacklistingEnabled(int32_t value) const {
  setNumber("DNSBlacklistingEnabled", value, "");
}

// Read like GetDNSBlacklistingEnabled: through text, with 0 where no number is found.
int32_t SMTPConnectorSettings::GetURISBLStatus() const {
  const SmtpSettingRow& r = row("URISBLStatus");
  return localNumberAsText(keyOf(r.row), std::string(r.row.name));
}

// Written on this machine only, and silent on a refusal, as its row is declared.
void SMTPConnectorSettings::SetURISBLStatus(int32_t value) const { setNumber("URISBLStatus", value, ""); }

// Three settings move together here. None of their rows passes a failure on, so a refusal of one
// does not keep the others from being written.
void SMTPConnectorSettings::SetAllowRelayForAuthenticatedSenders(int32_t value, const std::string& server) const {
  setNumber("AllowRelayForAuthenticatedSenders", value, server);
  // Only 1 switches the two extensions on. Any other value, 2 for example, is stored as given in
  // the relay setting but gives 0 for both.
  const int32_t status = value == 1 ? 1 : 0;
  setNumber("AUTHStatus", status, server);
  setNumber("nsauthStatus", status, server);
}

// Turns the stored number into the choice: 1 becomes 3, 2 stays 2, and the rest, including 0,
// becomes 1. SetAuthenticationSource is the reverse, and the two must be changed together.
int32_t SMTPConnectorSettings::GetAuthenticationSource(const std::string& server) const {
  switch (number("AuthenticationSource", server)) {
    case 1: return 3;
    case 2: return 2;
    default: return 1;
  }
}

void SMTPConnectorSettings::SetAuthenticationSource(int32_t choice, const std::string& server) const {
  // Choice 3 is stored as 1, 2 as 2 and anything else as 0. A stored 5 is thus read as choice 1,
  // and saving that choice writes 0.
  setNumber("AuthenticationSource", choice == 3 ? 1 : choice == 2 ? 2 : 0, server);
}

std::string SMTPConnectorSettings::GetQueueRootDirectory(const std::string& server) const {
  return text("QueueRootDirectory", server);
}

// Built with backslashes as the setting itself may be; the queue functions convert a path to the
// native form before they use it.
std::string SMTPConnectorSettings::GetSMTPOutgoingDirectory(const std::string& server) const {
  return CombinePath(GetQueueRootDirectory(server), "smtp\\outgoing");
}

std::string SMTPConnectorSettings::GetSMTPInboundDirectory(const std::string& server) const {
  return CombinePath(GetQueueRootDirectory(server), "smtp\\inbound");
}

std::string SMTPConnectorSettings::GetApplicationDirectory(const std::string& server) const {
  return text("ApplicationDirectory", server);
}

// Adds a separator only where there is none: "C:\mail" and "C:\mail\" both give
// "C:\mail\smtp\inbound" for "smtp\inbound". Either kind of slash counts at the end.
std::string SMTPConnectorSettings::CombinePath(const std::string& directory, const std::string& name) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) return directory + name;
  // An empty directory also comes here, so the result then begins with a backslash.
  return directory + "\\" + name;
}

// ---- The SASL mechanism list.

bool SMTPConnectorSettings::HasAuthMechanism(const std::string& name, const std::string& server) const {
  // A case-sensitive search in the list, so the name must be spelt as it is stored there.
  return text("AuthMechanisms", server).find(name) != std::string::npos;
}

// Reads the list, extends it and writes it back, without a lock between the two. A name already
// found leaves the registry untouched.
void SMTPConnectorSettings::AddAuthMechanism(const std::string& name, const std::string& server) const {
  const std::string list = text("AuthMechanisms", server);
  if (list.find(name) != std::string::npos) return;
  // The first name goes in without a leading space: "" becomes "PLAIN", and adding LOGIN then
  // gives "PLAIN LOGIN".
  setText("AuthMechanisms", list.empty() ? name : list + " " + name, server);
}

void SMTPConnectorSettings::RemoveAuthMechanism(const std::string& name, const std::string& server) const {
  std::string list = text("AuthMechanisms", server);
  // The test for an empty name is needed because find("") succeeds; the replacements below would
  // then strip the spaces between the mechanisms.
  if (name.empty() || list.find(name) == std::string::npos) return;
  auto replaceAll = [&list](const std::string& what, const std::string& with) {
    // The search goes on after the inserted text, so the loop ends even though one replacement is
    // itself a space.
    for (size_t at = list.find(what); at != std::string::npos; at = list.find(what, at + with.size()))
      list.replace(at, what.size(), with);
  };
  // A name between two others: "PLAIN LOGIN CRAM-MD5" without LOGIN becomes "PLAIN CRAM-MD5", with
  // one space kept.
  replaceAll(" " + name + " ", " ");
  // A name at the end: "PLAIN LOGIN" becomes "PLAIN".
  replaceAll(" " + name, "");
  // A name at the front: "LOGIN PLAIN" becomes "PLAIN".
  replaceAll(name + " ", "");
  // A name that stands alone has no space beside it, so none of the replacements above touched it.
  if (list == name) list.clear();
  setText("AuthMechanisms", list, server);
}

// ---- The DNS blacklist services.

std::string SMTPConnectorSettings::GetDNSBlacklistName(const std::string& service) const {
  // A name that cannot be a service key gives "" without a registry access. The getters below
  // follow the same pattern, with 0 for numbers.
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), nameOf(bl::Name), "") : std::string();
}

std::string SMTPConnectorSettings::GetDNSBlacklistDescription(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), nameOf(bl::Description), "")
                               : std::string();
}

std::string SMTPConnectorSettings::GetDNSBlacklistNameServer(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), nameOf(bl::NameServer), "")
                               : std::string();
}

std::string SMTPConnectorSettings::GetDNSBlacklistResponse(const std::string& service) const {
  return isServiceKey(service) ? registry_->GetStringValue(serviceKeyOf(service), nameOf(bl::Response), "")
                               : std::string();
}

// Converted from text, so a record type stored as a string of digits is read as well.
int32_t SMTPConnectorSettings::GetDNSBlacklistRecordType(const std::string& service) const {
  return isServiceKey(service) ? localNumberAsText(serviceKeyOf(service), nameOf(bl::RecordType)) : 0;
}

int32_t SMTPConnectorSettings::GetDNSBlacklistCustom(const std::string& service) const {
  return isServiceKey(service) ? localNumberAsText(serviceKeyOf(service), nameOf(bl::Custom)) : 0;
}

// Read as a DWORD from the given server, with 0 as the fallback, where the record type and the
// custom flag come from this machine.
int32_t SMTPConnectorSettings::GetDNSBlacklistType(const std::string& service, const std::string& server) const {
  return isServiceKey(service) ? registry_->GetDWORDValue(serviceKeyOf(service), nameOf(bl::Type), 0, server) : 0;
}

namespace {

// Writers of the service values ignore every failure.
template <class F>
void quietly(F write) {
  // Swallows AutomationError alone; a std::logic_error from an unknown stem still reaches the
  // caller.
  try {
    write();
  } catch (const automation::AutomationError&) {
  }
}

}  // namespace

// Not run through quietly(), so an error from the registry call reaches the caller. A name that is
// no service key is skipped without one.
void SMTPConnectorSettings::SetDNSBlacklistName(const std::string& service, const std::string& text) const {
  if (isServiceKey(service)) registry_->SetStringValue(serviceKeyOf(service), nameOf(bl::Name), text, "");
}

void SMTPConnectorSettings::SetDNSBlacklistNameServer(const std::string& service, const std::string& text) const {
  if (isServiceKey(service)) registry_->SetStringValue(serviceKeyOf(service), nameOf(bl::NameServer), text, "");
}

void SMTPConnectorSettings::SetDNSBlacklistResponse(const std::string& service, const std::string& text) const {
  if (isServiceKey(service)) registry_->SetStringValue(serviceKeyOf(service), nameOf(bl::Response), text, "");
}

// The number is handed over as decimal text, the form SetDWORDValue is given throughout this
// class.
void SMTPConnectorSettings::SetDNSBlacklistType(const std::string& service, int32_t value) const {
  if (isServiceKey(service))
    registry_->SetDWORDValue(serviceKeyOf(service), nameOf(bl::Type), std::to_string(value), "");
}

void SMTPConnectorSettings::SetDNSBlacklistRecordType(const std::string& service, int32_t value) const {
  if (isServiceKey(service))
    registry_->SetDWORDValue(serviceKeyOf(service), nameOf(bl::RecordType), std::to_string(value), "");
}

void SMTPConnectorSettings::SetDNSBlacklistCustom(const std::string& service, int32_t value) const {
  if (isServiceKey(service))
    registry_->SetDWORDValue(serviceKeyOf(service), nameOf(bl::Custom), std::to_string(value), "");
}

// 0 stands both for a stored 0 and for a service name that cannot be a key.
int32_t SMTPConnectorSettings::GetDNSBlacklistStatus(const std::string& service, const std::string& server) const {
  return isServiceKey(service) ? registry_->GetDWORDValue(serviceKeyOf(service), nameOf(bl::Status), 0, server) : 0;
}

int32_t SMTPConnectorSettings::GetDNSBlacklistSURBLStatus(const std::string& service,
                                                          const std::string& server) const {
  return isServiceKey(service) ? registry_->GetDWORDValue(serviceKeyOf(service), nameOf(bl::SURBLStatus), 0, server)
                               : 0;
}

// Takes a server, unlike the setters above, and keeps an AutomationError from that server to
// itself.
void SMTPConnectorSettings::SetDNSBlacklistStatus(const std::string& service, int32_t value,
                                                  const std::string& server) const {
  if (!isServiceKey(service)) return;
  quietly([&] { registry_->SetDWORDValue(serviceKeyOf(service), nameOf(bl::Status), std::to_string(value), server); });
}

// The same handling as SetDNSBlacklistStatus for a separate value, so the two can be set
// independently of each other.
void SMTPConnectorSettings::SetDNSBlacklistSURBLStatus(const std::string& service, int32_t value,
                                                       const std::string& server) const {
  if (!isServiceKey(service)) return;
  quietly(
      [&] { registry_->SetDWORDValue(serviceKeyOf(service), nameOf(bl::SURBLStatus), std::to_string(value), server); });
}

// Replaces the whole list. Its row does not pass failures either, so a refused write is silent.
void SMTPConnectorSettings::SetDNSBlacklistProcessingOrder(const std::string& order, const std::string& server) const {
  quietly([&] { setText("DNSBlacklistProcessingOrder", order, server); });
}

// The services are read from this machine whatever the server; only the finished list is written
// to the server named.
void SMTPConnectorSettings::RebuildDNSBlacklistProcessingOrder(const std::string& server) const {
  // Starts empty, so the previous order is not kept: services a, b and c give "a,b,c", in the
  // order the registry lists the keys.
  std::string order;
  // A parent key that is missing means there are no services.
  if (zv::reg::keyExists(Hive::LocalMachine, kDnsBlacklistKey))
    for (const std::string& service : zv::reg::subkeys(Hive::LocalMachine, kDnsBlacklistKey))
      order += (order.empty() ? "" : ",") + service;
  // Also reached without any service, in which case the stored list is overwritten with an empty
  // one.
  SetDNSBlacklistProcessingOrder(order, server);
}

// Reads value by value, so a service without a key does not fail here but comes back with its key
// as given and the other fields empty or 0.
DNSBlacklistService SMTPConnectorSettings::LoadDNSBlacklistService(const std::string& service) const {
  DNSBlacklistService loaded;
  loaded.key = service;
  loaded.description = GetDNSBlacklistDescription(service);
  loaded.name = GetDNSBlacklistName(service);
  // Status and type can be read from another server; the same empty server name is passed for
  // both, to match the getters that take none.
  loaded.status = GetDNSBlacklistStatus(service, "");
  loaded.nameServer = GetDNSBlacklistNameServer(service);
  loaded.type = GetDNSBlacklistType(service, "");
  loaded.recordType = GetDNSBlacklistRecordType(service);
  loaded.custom = GetDNSBlacklistCustom(service);
  loaded.response = GetDNSBlacklistResponse(service);
  return loaded;
}

// An invalid name leaves both the key and the processing order alone.
void SMTPConnectorSettings::RemoveDNSBlacklistService(const std::string& service) const {
  if (!isServiceKey(service)) return;
  // Must come before the rebuild, which lists the keys that are left; the other way round the
  // removed service would stay in the order.
  DeleteLocalKey(kDnsBlacklistKey, service);
  // Runs whether or not the key went: a service whose key has subkeys is kept by DeleteLocalKey
  // and so stays in the list.
  RebuildDNSBlacklistProcessingOrder("");
}

}  // namespace zv::console::ext
