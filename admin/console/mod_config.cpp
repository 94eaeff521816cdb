// The console's configuration accessors.
#include "admin/console/mod_config.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

#include "admin/console/bound_object.h"
#include "admin/console/setting_view.h"
#include "common/settings/tables/administration.h"
#include "common/settings/tables/administration_service.h"
#include "common/settings/tables/authentication.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/mailbox_clean_agent.h"
#include "common/settings/tables/pop.h"
#include "common/settings/tables/postoffice_connector.h"
#include "common/settings/tables/quota_agent.h"
#include "common/settings/tables/remote_admin.h"
#include "common/settings/tables/root.h"
#include "common/settings/tables/smtp.h"
#include "platform/automation/automation_error.h"
#include "platform/file_modes.h"
#include "platform/home.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"

namespace zv::console {
namespace {

using automation::AutomationError;
using K = SettingKind;

namespace st = zv::settings;

// The keys as the console has always spelt them (settingKey).
constexpr std::string_view kKeySpellings[] = {
    ZV_SETTINGS_ROOT "\\Connectors", ZV_SETTINGS_ROOT "\\Connectors\\SF", ZV_SETTINGS_ROOT "\\Connectors\\SMTP"};

constexpr SettingRow kSettings[] = {
    {Setting::DefaultMailboxQuota, "DefaultMailboxQuota", st::root::DefaultMailboxQuota, K::TextNumber},
    {Setting::CreateEmailsForAllDomains, "CreateEmailsForAllDomains", st::root::CreateEmailsForAllDomains,
     K::TextNumber},
    {Setting::DataDirectory, "DataDirectory", st::root::DataDirectory, K::String},
    {Setting::MailRootSetting, "MailRoot", st::root::MailRoot, K::String},
    {Setting::SFMailRootDirectory, "SFMailRootDirectory", st::postoffice_connector::MailRootDirectory, K::String},
    {Setting::POPMailRootDirectory, "POPMailRootDirectory", st::pop::MailRootDirectory, K::String},
    {Setting::POPConfigurationDirectory, "POPConfigurationDirectory", st::pop::ConfigurationDirectory, K::String},
    {Setting::ConfigurationDirectory, "ConfigurationDirectory", st::root::ConfigurationDirectory, K::String},
    {Setting::QuarantineDirectory, "QuarantineDirectory", st::root::QuarantineDirectory, K::String},
    {Setting::BadMailDirectory, "BadMailDirectory", st::root::BadMailDirectory, K::String},
    {Setting::ApplicationDirectory, "ApplicationDirectory", st::root::ApplicationDirectory, K::String},
    {Setting::Version, "Version", st::root::Version, K::String},
    {Setting::EncryptionKey, "EncryptionKey", st::authentication::EncryptionKey, K::String},
    {Setting::DefaultAccount, "DefaultAccount", st::authentication::DefaultAccount, K::String},
    {Setting::DefaultAccountEnabled, "DefaultAccountEnabled", st::authentication::DefaultAccountEnabled, K::Dword},
    {Setting::AuthLockoutMode, "AuthLockoutMode", st::authentication::AuthLockoutMode, K::Dword},
    {Setting::AuthLockoutValue, "AuthLockoutValue", st::authentication::AuthLockoutValue, K::Dword},
    {Setting::AuthPolicyStatus, "AuthPolicyStatus", st::authentication::AuthPolicyStatus, K::Dword},
    {Setting::NTLMEnabled, "NTLMEnabled", st::authentication::NTLMEnabled, K::Dword},
    {Setting::ConnectorRootDirectory, "ConnectorRootDirectory", st::connectors::ConnectorRootDirectory, K::String},
    {Setting::BadMailNotificationSenderAddress, "BadMailNotificationSenderAddress",
     st::smtp::BadMailNotificationSenderAddress, K::String},
    {Setting::LocalDomainName, "LocalDomainName", st::smtp::LocalDomainName, K::String},
    {Setting::AllowCustomPostofficePaths, "AllowCustomPostofficePaths", st::root::AllowCustomPostofficePaths,
     K::Dword},
    {Setting::QuotaAgentEnabled, "QuotaAgentEnabled", st::quota_agent::Enabled, K::Dword},
    {Setting::MailboxCleanEnabled, "MailboxCleanEnabled", st::mailbox_clean_agent::Enabled, K::Dword},
    {Setting::PurgePollInterval, "PurgePollInterval", st::mailbox_clean_agent::PurgePollInterval, K::Minutes},
    {Setting::QuotaPollInterval, "QuotaPollInterval", st::mailbox_clean_agent::QuotaPollInterval, K::Minutes},
    {Setting::AdminDebugEnabled, "AdminDebugEnabled", st::administration_service::DebugEnabled, K::Dword},
    {Setting::AdminDebugLogDirectory, "AdminDebugLogDirectory", st::administration_service::DebugLogFileDirectory,
     K::String},
    {Setting::AdminMaxRecvThreads, "AdminMaxRecvThreads", st::administration_service::MaximumRecvThreads, K::Dword},
    {Setting::RemoteAdminEnabled, "RemoteAdminEnabled", st::remote_admin::Enabled, K::Dword},
    {Setting::RemoteAdminListenPort, "RemoteAdminListenPort", st::remote_admin::ListenPort, K::Dword},
    {Setting::RemoteAdminBindings, "RemoteAdminBindings", st::remote_admin::InboundServerBindings, K::String},
    {Setting::RemoteAdministrationEnabled, "RemoteAdministrationEnabled",
     st::administration::RemoteAdministrationEnabled, K::TextNumber},
    {Setting::MailboxDisplayMethod, "MailboxDisplayMethod", st::administration::MailboxDisplayMethod, K::Dword},
    {Setting::VirtualListLimit, "VirtualListLimit", st::administration::VirtualListLimit, K::Dword},
};

const std::string& hostOf(const SettingRow& row, const std::string& host) {
  static const std::string thisMachine;
  return row.localOnly ? thisMachine : host;
}

bool isComponent(const std::string& name) { return zv::names::isValidComponent(name); }

}  // namespace

const SettingRow& settingRow(Setting id) {
  for (const SettingRow& row : kSettings)
    if (row.id == id) return row;
  // Every Setting has its row (the tests walk them all).
  std::abort();
}

const SettingRow* settingRowOf(const settings::Setting& declared) {
  for (const SettingRow& row : kSettings)
    if (row.declared == &declared) return &row;
  return nullptr;
}

const SettingRow* findSetting(std::string_view accessor) {
  for (const SettingRow& row : kSettings)
    if (accessor.size() == strlen(row.accessor) && strncasecmp(accessor.data(), row.accessor, accessor.size()) == 0)
      return &row;
  return nullptr;
}

std::string settingKey(const SettingRow& row) { return ViewKey(*row.declared, {}, kKeySpellings); }

int32_t roundHalfEven(double value) {
  double rounded = std::nearbyint(value);  // the default rounding mode takes a half to the even integer
  if (rounded > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (rounded < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(rounded);
}

std::optional<int32_t> textToNumber(std::string_view text) {
  // Decimal digits only: no hexadecimal, exponent or named values.
  if (text.find_first_not_of("0123456789+-. \t") != std::string_view::npos) return std::nullopt;
  std::string copy(text);
  size_t start = copy.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(copy.c_str() + start, &end);
  if (end == copy.c_str() + start || errno == ERANGE) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  double rounded = std::nearbyint(value);
  if (rounded > std::numeric_limits<int32_t>::max() || rounded < std::numeric_limits<int32_t>::min())
    return std::nullopt;
  return static_cast<int32_t>(rounded);
}

int32_t ModConfig::number(Setting id, const std::string& host) const {
  const SettingRow& row = settingRow(id);
  const std::string& target = hostOf(row, host);
  switch (row.kind) {
    case K::Dword:
      return registry_.getDWORDValue(settingKey(row), row.valueName, row.defaultValue, target);
    case K::Minutes:
      return roundHalfEven(registry_.getDWORDValue(settingKey(row), row.valueName, row.defaultValue, target) / 60.0);
    case K::TextNumber:
    case K::String:
      return textToNumber(registry_.getStringValue(settingKey(row), row.valueName, target)).value_or(0);
  }
  return 0;
}

std::string ModConfig::text(Setting id, const std::string& host) const {
  const SettingRow& row = settingRow(id);
  if (row.kind != K::String) return std::to_string(number(id, host));
  return registry_.getStringValue(settingKey(row), row.valueName, hostOf(row, host));
}

void ModConfig::setNumber(Setting id, int32_t value, const std::string& host) const {
  const SettingRow& row = settingRow(id);
  if (row.kind == K::String) {
    setText(id, std::to_string(value), host);
    return;
  }
  int64_t stored = row.kind == K::Minutes ? static_cast<int64_t>(value) * 60 : value;
  if (stored > std::numeric_limits<int32_t>::max() || stored < std::numeric_limits<int32_t>::min())
    automation::raise(automation::kOverflow, "modConfig");
  registry_.setDWORDValue(settingKey(row), row.valueName, std::to_string(stored), hostOf(row, host));
}

void ModConfig::setText(Setting id, const std::string& value, const std::string& host) const {
  const SettingRow& row = settingRow(id);
  if (row.kind != K::String) {
    std::optional<int32_t> n = textToNumber(value);
    if (!n) automation::raise(automation::kTypeMismatch, "modConfig");
    setNumber(id, *n, host);
    return;
  }
  registry_.setStringValue(settingKey(row), row.valueName, value, hostOf(row, host));
}

std::string ModConfig::getMailRoot(const std::string& host) const {
  std::string root = text(Setting::MailRootSetting, host);
  return root.empty() ? text(Setting::SFMailRootDirectory, host) : root;
}

void ModConfig::setMailRoot(const std::string& path, const std::string& host) const {
  setText(Setting::MailRootSetting, path, host);
  setText(Setting::SFMailRootDirectory, path, host);
}

std::string ModConfig::getSMTPInboundDirectory(const std::string& host) const {
  std::string root = text(Setting::ConnectorRootDirectory, host);
  return root.empty() ? std::string() : zv::path::join(root, "SMTP/Inbound");
}

std::string ModConfig::getDataDirectoryOrDefault(const std::string& host) const {
  std::string data = text(Setting::DataDirectory, host);
  if (data.empty() && isLocalHost(host)) data = zv::path::join(zv::home::homeDirectory(), "data");
  return data;
}

bool ModConfig::setEncryptionKey(const std::string& key) const {
  const SettingRow& row = settingRow(Setting::EncryptionKey);
  return ModRegistry::setLocalValue(settingKey(row), row.valueName, key, zv::reg::REG_SZ);
}

std::string ModConfig::getMailboxPath(const std::string& postoffice, const std::string& mailbox,
                                      const std::string& host) const {
  if (!isComponent(postoffice) || !isComponent(mailbox)) {
    if (registry_.show()) registry_.show()("The name is not valid for a folder.", "", MessageIcon::None);
    return {};
  }
  std::string root = getMailRoot(host);
  if (root.empty()) return {};
  return zv::store::MailLayout(zv::path::toNative(root)).mailboxDirectory(postoffice, mailbox);
}

bool ModConfig::directoryEntryExists(const std::string& address, const std::string& host,
                                     const std::string& account) const {
  BoundObject directory("ZVAODP.Directory", host);
  directory.setText("Account", account);
  directory.setText("DirectoryEntryID", "");
  directory.setText("DirectoryLocatorID", "");
  directory.setText("DisplayName", "");
  directory.setNumber("EntryType", -1);
  directory.setText("MailAddress", "[SMTP:" + address + "]");
  return directory.call("GetDirectory") == 1;
}

bool ModConfig::groupExists(const std::string& postoffice, const std::string& group,
                            const std::string& currentHost) const {
  BoundObject groups("ZVAOPO.Group", currentHost);
  groups.setText("GroupFile", "");
  groups.setText("GroupName", group);
  groups.setNumber("GroupStatus", -1);
  groups.setText("Postoffice", postoffice);
  groups.setText("RecipientAddress", "");
  return groups.call("GetGroup") != 0;
}

bool ModConfig::isTargetMapped(const std::string& postoffice, const std::string& target,
                               const std::string& currentHost) const {
  BoundObject maps("ZVAOAM.AddressMap", currentHost);
  maps.setText("Account", "");
  maps.setText("DestinationAddress", "[SF:" + postoffice + "/" + target + "]");
  maps.setText("Scope", "");
  maps.setText("SourceAddress", "");
  maps.setNumber("Status", -1);
  return maps.call("GetAddressMap") != 0;
}

namespace {

BoundObject mailboxQuery(const std::string& postoffice, const std::string& mailbox, const std::string& host) {
  BoundObject box("ZVAOPO.Mailbox", host);
  box.setText("Postoffice", postoffice);
  box.setText("Mailbox", mailbox);
  box.setNumber("Limit", -1);
  box.setText("RedirectAddress", "");
  box.setNumber("RedirectStatus", -1);
  box.setNumber("Size", -1);
  box.call("GetMailbox");
  return box;
}

}  // namespace

int32_t ModConfig::getMailboxQuota(const std::string& postoffice, const std::string& mailbox,
                                   const std::string& host) const {
  try {
    return mailboxQuery(postoffice, mailbox, host).number("Limit");
  } catch (const AutomationError& error) {
    if (registry_.show())
      registry_.show()("Could not read mailbox quota: " + error.info().description, "Error", MessageIcon::Critical);
    return 0;
  }
}

int32_t ModConfig::getMailboxRedirection(const std::string& postoffice, const std::string& mailbox,
                                         std::string& redirectAddress, const std::string& host) const {
  BoundObject box = mailboxQuery(postoffice, mailbox, host);
  redirectAddress = box.text("RedirectAddress");
  int32_t status = box.number("RedirectStatus");
  return status == 1 || status == 2 ? status : 0;
}

bool ModConfig::isPasswordAllowed(const std::string& password, const std::string& postoffice) {
  auto contains = [](const std::string& text, const std::string& part) {
    return zv::path::upperCase(text).find(zv::path::upperCase(part)) != std::string::npos;
  };
  return !contains(password, "password") && password.size() > 6 && !contains(password, postoffice);
}

void ModConfig::createLocalFolder(const std::string& path, const std::string& host) {
  if (!isLocalHost(host) || path.empty()) return;
  zv::path::makeFolder(zv::path::toNative(path));
}

void ModConfig::createQueueFolders(const std::string& path, const std::string& host) {
  if (!isLocalHost(host) || path.empty()) return;
  const std::string root = zv::path::toNative(path);
  for (const char* sub : {"", "Inbound", "Inbound/Messages", "Outgoing", "Outgoing/Messages"})
    zv::path::makeFolder(*sub ? zv::path::join(root, sub) : root);
}

}  // namespace zv::console
