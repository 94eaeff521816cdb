// modConfig: the console's server-wide settings, one accessor per registry
// value below SOFTWARE\Zelvane\Zelvane of HKEY_LOCAL_MACHINE, on the host
// given (modRegistry decides this machine or the administered host). The
// table kSettings is the console's view of the declared settings
// (common/settings/tables): a row names its accessor and its declaration,
// which gives the value's name, key, default (the console's figure) and
// whether it is this machine's, and the kind the console reads it as; the
// few routines beside it answer questions about records through the
// automation objects, apply the mailbox password policy and make local
// folders.
//
// Kinds:
//   Dword       the DWORD, or the row's default when it is missing
//   String      the text, "" when missing
//   TextNumber  read as text and taken as a 32-bit number, 0 when the text
//               is empty or no number (written as a DWORD)
//   Minutes     stored in seconds, handled in minutes: read as the nearest
//               whole number of minutes, a half going to the even one
// Local-only rows (host-only declarations) read and write this machine
// whatever host is given; the encryption key is one of them and is never
// sent to or read from a host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "admin/console/mod_registry.h"
#include "common/settings/setting.h"

namespace zv::console {

enum class SettingKind { Dword, String, TextNumber, Minutes };

enum class Setting {
  DefaultMailboxQuota,
  CreateEmailsForAllDomains,
  DataDirectory,
  MailRootSetting,
  SFMailRootDirectory,
  POPMailRootDirectory,
  POPConfigurationDirectory,
  ConfigurationDirectory,
  QuarantineDirectory,
  BadMailDirectory,
  ApplicationDirectory,
  Version,
  EncryptionKey,
  DefaultAccount,
  DefaultAccountEnabled,
  AuthLockoutMode,
  AuthLockoutValue,
  AuthPolicyStatus,
  NTLMEnabled,
  ConnectorRootDirectory,
  BadMailNotificationSenderAddress,
  LocalDomainName,
  AllowCustomPostofficePaths,
  QuotaAgentEnabled,
  MailboxCleanEnabled,
  PurgePollInterval,
  QuotaPollInterval,
  AdminDebugEnabled,
  AdminDebugLogDirectory,
  AdminMaxRecvThreads,
  RemoteAdminEnabled,
  RemoteAdminListenPort,
  RemoteAdminBindings,
  RemoteAdministrationEnabled,
  MailboxDisplayMethod,
  VirtualListLimit,
};

struct SettingRow {
  constexpr SettingRow(Setting id, const char* accessor, const settings::Setting& declared, SettingKind kind)
      : id(id),
        accessor(accessor),
        declared(&declared),
        valueName(declared.name.data()),
        kind(kind),
        defaultValue(static_cast<int32_t>(declared.consoleDefaultNumber())),
        localOnly(declared.hostOnly) {}

  Setting id;
  const char* accessor;  // the name the console's pages know it by: "DefaultMailboxQuota"
  const settings::Setting* declared;
  const char* valueName;  // the declaration's
  SettingKind kind;
  int32_t defaultValue;  // Dword rows: the declaration's console figure
  bool localOnly;        // a host-only declaration
};

const SettingRow& settingRow(Setting id);
// The row of a declaration; nullptr when the view has none.
const SettingRow* settingRowOf(const settings::Setting& declared);
// By accessor name without regard to case; nullptr when there is none.
const SettingRow* findSetting(std::string_view accessor);
// The full key path of a row, as the console spells its keys.
std::string settingKey(const SettingRow& row);

// Rounds to the nearest integer, a half to the even one.
int32_t roundHalfEven(double value);
// A text as a 32-bit number the way TextNumber rows read it: nullopt when
// it is empty, no number or out of range.
std::optional<int32_t> textToNumber(std::string_view text);

class ModConfig {
 public:
  explicit ModConfig(ModRegistry registry) : registry_(std::move(registry)) {}

  int32_t number(Setting id, const std::string& host) const;
  std::string text(Setting id, const std::string& host) const;
  void setNumber(Setting id, int32_t value, const std::string& host) const;
  void setText(Setting id, const std::string& value, const std::string& host) const;

  // "Mail Root", or when it is empty "Mail Root Directory" of Connectors\SF;
  // the writer sets both.
  std::string getMailRoot(const std::string& host) const;
  void setMailRoot(const std::string& path, const std::string& host) const;
  // The connector root followed by the SMTP connector's inbound queue; ""
  // when the root is empty.
  std::string getSMTPInboundDirectory(const std::string& host) const;
  // "Data Directory", or on this machine without one the installation's data folder.
  std::string getDataDirectoryOrDefault(const std::string& host) const;
  // This machine only. True when written.
  bool setEncryptionKey(const std::string& key) const;

  // <mail root>/<postoffice>/MAILROOT/<mailbox>; "" when a name is no single
  // path component (the message shows why).
  std::string getMailboxPath(const std::string& postoffice, const std::string& mailbox,
                             const std::string& host) const;

  // Through the automation objects bound to the host.
  bool directoryEntryExists(const std::string& address, const std::string& host, const std::string& account) const;
  bool groupExists(const std::string& postoffice, const std::string& group, const std::string& currentHost) const;
  bool isTargetMapped(const std::string& postoffice, const std::string& target, const std::string& currentHost) const;
  // The mailbox's Limit; 0 after the message "Could not read mailbox quota: ".
  int32_t getMailboxQuota(const std::string& postoffice, const std::string& mailbox, const std::string& host) const;
  // 1 redirect, 2 redirect and keep a copy, else 0; the address in redirectAddress.
  int32_t getMailboxRedirection(const std::string& postoffice, const std::string& mailbox,
                                std::string& redirectAddress, const std::string& host) const;

  // The simple-password policy of the mailbox pages.
  static bool isPasswordAllowed(const std::string& password, const std::string& postoffice);
  // This machine only; every failure ignored.
  static void createLocalFolder(const std::string& path, const std::string& host);
  static void createQueueFolders(const std::string& path, const std::string& host);

  const ModRegistry& registry() const { return registry_; }

 private:
  ModRegistry registry_;
};

}  // namespace zv::console
