// The SMTP connector's settings as the SMTP extension reads and writes them
// (its modConfig and modRegistry), all below HKEY_LOCAL_MACHINE of the
// administered server through the extensions' registry access
// (service_registry.h, the kSmtpRegistry variant: this machine for "" and
// "LOCALHOST" in any case, untrimmed; ZVAOSO.Setting for any other server).
//
// SETTINGS TABLE. One row per value: its accessor stem and its declared
// setting (common/settings/tables), which gives the value's name, its key
// (the connector key, a subkey of it, or a key of its own), its type and
// the console's default (what a missing value reads as on this machine; a
// remote read that gives no number reads the same); whether it belongs to
// the administered server or always to this machine (a host-only
// declaration, or the table's own say), and whether a remote refusal
// while writing it is the caller's error (the pages show their own
// message) or is ignored. Every accessor goes through the table:
//   number/text(stem, server)           the reader of the row
//   setNumber/setText(stem, v, server)  its writer
// A stem the table does not hold is a std::logic_error.
//
// SPECIAL ROWS.
//   SMTPCommandAllowed, SMTPW3CLogField   keyed families (the command or
//                         field name first), below "commands" and
//                         "Logging\W3C"; a name outside the family is a
//                         std::logic_error
//   DNSBlacklistingEnabled, URISBLStatus  this machine's value read as text
//                         and taken as a number (a REG_SZ of digits too;
//                         0 for none), written as a REG_DWORD
//   AllowRelayForAuthenticatedSenders     the writer also sets Status of
//                         Extensions\AUTH and Extensions\nsauth: 1 for 1,
//                         0 for any other value
//   AuthenticationSource  the dialog's choice (1 integrated, 2 this
//                         machine's accounts, 3 a fixed account) stored as 0,
//                         2, 1 (any other choice 0); read back 1 -> 3, 2 -> 2,
//                         anything else -> 1
//   SMTPMaximumRecvThreads  the writer tries twice
//
// QUEUES. <Connector Root Directory>\smtp\outgoing and ...\inbound, the root
// read for the server; an empty root gives the bare suffix.
//
// SASL LIST. Code of Extensions\AUTH on the server, names separated by
// one blank: Has (a plain substring, with case), Add (appended after one
// blank unless present), Remove (every occurrence with its blank; the name
// alone becomes empty). Nothing is written when nothing changes.
//
// DNS BLACKLIST SERVICES. One subkey of "Reverse DNS Blacklist" per
// service, named by its service key (the first 10 characters of the name
// first typed); Processing Order lists the subkeys "," joined in the
// registry's order. A service key that is empty or holds a "\" names no
// service: its reads give the defaults and nothing is written or deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/services/frame/service_registry.h"
#include "admin/services/frame/service_settings.h"
#include "common/settings/setting.h"

namespace zv::console::ext {

inline constexpr char kSmtpKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP";
inline constexpr char kDnsBlacklistKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SMTP\\Reverse DNS Blacklist";

struct SmtpSettingRow {
  std::string_view stem;  // "SMTPListenPort"
  SettingRow row;         // the declared setting (none for a keyed family)
  bool passesFailure = false;  // a remote refusal while writing goes to the caller
  const settings::Table* family = nullptr;  // a keyed family: the table of its values
};

// The table, in its order; and the connector key's schema of the frame
// (every row of the table).
const std::vector<SmtpSettingRow>& smtpSettingsTable();
const ServiceSchema& smtpSchema();

// The names of the two keyed families.
extern const char* const kSmtpCommands[10];
extern const char* const kSmtpW3CFields[14];

// modRegistry's local deletions. DeleteLocalKey removes a subkey that has
// none of its own; DeleteLocalValue gives 0 when deleted, else the Win32 code.
void DeleteLocalKey(const std::string& parentKey, const std::string& subkey);
uint32_t DeleteLocalValue(const std::string& key, const std::string& name);

// DNSBlacklistService, one service as the editing dialog holds it.
struct DNSBlacklistService {
  std::string key;
  std::string description;
  std::string name;
  int32_t status = 0;
  std::string nameServer;
  int32_t type = 0;
  int32_t recordType = 1;
  int32_t custom = 1;
  std::string response;
};

// The service key of a name typed in the editing dialog.
std::string DNSBlacklistServiceKey(const std::string& name);

class SMTPConnectorSettings {
 public:
  explicit SMTPConnectorSettings(const ServiceRegistry& registry) : registry_(&registry) {}

  const SmtpSettingRow& row(std::string_view stem) const;
  // The row of a declaration; a std::logic_error for one the table does not hold.
  const SmtpSettingRow& row(const settings::Setting& setting) const;
  std::string keyOf(const SettingRow& row) const;

  int32_t number(std::string_view stem, const std::string& server) const;
  std::string text(std::string_view stem, const std::string& server) const;
  void setNumber(std::string_view stem, int32_t value, const std::string& server) const;
  void setText(std::string_view stem, const std::string& value, const std::string& server) const;

  int32_t GetSMTPCommandAllowed(const std::string& command, const std::string& server) const;
  void SetSMTPCommandAllowed(const std::string& command, int32_t value, const std::string& server) const;
  int32_t GetSMTPW3CLogField(const std::string& field, const std::string& server) const;
  void SetSMTPW3CLogField(const std::string& field, int32_t value, const std::string& server) const;

  int32_t GetDNSBlacklistingEnabled() const;
  void SetDNSBlacklistingEnabled(int32_t value) const;
  int32_t GetURISBLStatus() const;
  void SetURISBLStatus(int32_t value) const;

  void SetAllowRelayForAuthenticatedSenders(int32_t value, const std::string& server) const;
  int32_t GetAuthenticationSource(const std::string& server) const;  // the dialog's choice
  void SetAuthenticationSource(int32_t choice, const std::string& server) const;

  std::string GetQueueRootDirectory(const std::string& server) const;
  std::string GetSMTPOutgoingDirectory(const std::string& server) const;
  std::string GetSMTPInboundDirectory(const std::string& server) const;
  std::string GetApplicationDirectory(const std::string& server) const;

  bool HasAuthMechanism(const std::string& name, const std::string& server = "") const;
  void AddAuthMechanism(const std::string& name, const std::string& server = "") const;
  void RemoveAuthMechanism(const std::string& name, const std::string& server = "") const;

  static std::string CombinePath(const std::string& directory, const std::string& name);

  // The DNS blacklist services (the key is the service key).
  std::string GetDNSBlacklistName(const std::string& service) const;
  std::string GetDNSBlacklistDescription(const std::string& service) const;
  std::string GetDNSBlacklistNameServer(const std::string& service) const;
  std::string GetDNSBlacklistResponse(const std::string& service) const;
  int32_t GetDNSBlacklistRecordType(const std::string& service) const;
  int32_t GetDNSBlacklistCustom(const std::string& service) const;
  int32_t GetDNSBlacklistType(const std::string& service, const std::string& server) const;
  void SetDNSBlacklistName(const std::string& service, const std::string& text) const;
  void SetDNSBlacklistNameServer(const std::string& service, const std::string& text) const;
  void SetDNSBlacklistResponse(const std::string& service, const std::string& text) const;
  void SetDNSBlacklistType(const std::string& service, int32_t value) const;
  void SetDNSBlacklistRecordType(const std::string& service, int32_t value) const;
  void SetDNSBlacklistCustom(const std::string& service, int32_t value) const;
  int32_t GetDNSBlacklistStatus(const std::string& service, const std::string& server) const;
  int32_t GetDNSBlacklistSURBLStatus(const std::string& service, const std::string& server) const;
  void SetDNSBlacklistStatus(const std::string& service, int32_t value, const std::string& server) const;
  void SetDNSBlacklistSURBLStatus(const std::string& service, int32_t value, const std::string& server) const;
  void SetDNSBlacklistProcessingOrder(const std::string& order, const std::string& server) const;
  void RebuildDNSBlacklistProcessingOrder(const std::string& server) const;
  // A service as the editing dialog loads it (this machine).
  DNSBlacklistService LoadDNSBlacklistService(const std::string& service) const;
  // Deletes a service's subkey and rebuilds the order.
  void RemoveDNSBlacklistService(const std::string& service) const;

 private:
  int32_t numberOf(const SmtpSettingRow& row, const std::string& key, const std::string& name, int32_t fallback,
                   const std::string& server) const;
  std::string familyKey(const SmtpSettingRow& row) const;
  void write(const SmtpSettingRow& row, const std::string& key, const std::string& name, const std::string& data,
             const std::string& server) const;
  int32_t localNumberAsText(const std::string& key, const std::string& name) const;

  const ServiceRegistry* registry_;
};

}  // namespace zv::console::ext
