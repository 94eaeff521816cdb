// The settings views of the service extensions: one per service key, each
// row a declared setting (common/settings/tables) the console edits, and
// ServiceSettings, the accessors every node, page and dialog reads and
// writes through (modConfig of each extension). A row's name, kind, key and
// the console's default (consoleDefaultNumber/Text) come from its
// declaration; a host-only declaration belongs always to this machine. A
// getter gives the console's default when this machine has no such value;
// on a remote server the registry access decides (service_registry.h).
//
// The views hold every value the console edits of the POP3, IMAP,
// postoffice connector, HTTPMail and MTA keys (ports, bindings, limits, the
// "Extensions" token list, the logging rows) and the logging rows of the
// POP retrieval key with the values of its General page and its inbound
// queue (service_schemas.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/services/frame/service_registry.h"
#include "common/settings/setting.h"

namespace zv::console::ext {

enum class ValueKind { Dword, String };
enum class ValueScope { Server, ThisMachine };

struct SettingRow {
  SettingRow() = default;
  // subkey: what the "*" of the declared key stands for; thisMachine: the
  // view reads and writes this machine's value whatever the server.
  SettingRow(const settings::Setting& declared, std::string_view subkey = {}, bool thisMachine = false);

  const settings::Setting* setting = nullptr;
  std::string_view name{};          // the declaration's: "Activity Log Directory"
  ValueKind kind = ValueKind::Dword;
  ValueScope scope = ValueScope::Server;
  std::string_view subkey{};
};

// The logging values of a key, for the logging pages, the W3C dialog and
// the log nodes (the W3C ones null where the key has no W3C log).
struct LogSettings {
  const settings::Setting* activityEnabled = nullptr;
  const settings::Setting* activityDirectory = nullptr;
  const settings::Setting* debugEnabled = nullptr;
  const settings::Setting* debugDirectory = nullptr;
  const settings::Setting* w3cEnabled = nullptr;
  const settings::Setting* w3cDirectory = nullptr;
  const settings::Setting* w3cRollover = nullptr;
  const settings::Table* w3cFields = nullptr;  // the key's Logging\W3C table
};

// The logging values of a table's namespace (the tables include logging.inc
// and w3c_logging.inc).
#define ZV_LOG_SETTINGS(ns) \
  ::zv::console::ext::LogSettings { &ns::ActivityLogEnabled, &ns::ActivityLogDirectory, &ns::DebugEnabled, &ns::DebugLogFileDirectory }
#define ZV_W3C_LOG_SETTINGS(ns, fields)                                                                  \
  ::zv::console::ext::LogSettings {                                                                      \
    &ns::ActivityLogEnabled, &ns::ActivityLogDirectory, &ns::DebugEnabled, &ns::DebugLogFileDirectory, \
        &ns::W3CLoggingEnabled, &ns::W3CLoggingDirectory, &ns::W3CLoggingRolloverFrequency, &fields  \
  }

struct ServiceSchema {
  std::string_view service;  // the service's short name ("ZVPOPS")
  std::string_view key;      // below HKLM, as the console spells it ("SOFTWARE\\Zelvane\\Zelvane\\Services\\POP")
  std::vector<SettingRow> rows;
  LogSettings logs{};
  std::string_view w3cSubkey{};  // what the "*" of the W3C table's key stands for ("POP")
};

// The views: the root key's rows the extensions use, and one per service.
const ServiceSchema& rootSchema();
const ServiceSchema& popSchema();
const ServiceSchema& imapSchema();
const ServiceSchema& postofficeConnectorSchema();
const ServiceSchema& httpMailSchema();
const ServiceSchema& mtaSchema();
const ServiceSchema& retrievalSchema();

// The W3C fields in list order: the entry text and the value's name in the
// subkey Logging\W3C of the service key (the declaration's).
struct W3CFieldRow {
  const char* text;
  const char* valueName;
};
extern const W3CFieldRow kW3CFields[14];
// The rows of the fields of a W3C table, in list order.
std::vector<SettingRow> W3CFieldRows(const settings::Table& fields, std::string_view subkey);

class ServiceSettings {
 public:
  ServiceSettings(const ServiceRegistry& registry, const ServiceSchema& schema)
      : registry_(&registry), schema_(&schema) {}

  // The row of a value name (without regard to case) or of a declaration;
  // a std::logic_error for one the view does not hold.
  const SettingRow& row(std::string_view name) const;
  const SettingRow& row(const settings::Setting& setting) const;
  // The full key of a row.
  std::string keyOf(const SettingRow& row) const;
  const ServiceSchema& schema() const { return *schema_; }
  const ServiceRegistry& registry() const { return *registry_; }

  int32_t number(const settings::Setting& setting, const std::string& host) const { return number(row(setting), host); }
  std::string text(const settings::Setting& setting, const std::string& host) const { return text(row(setting), host); }
  void setNumber(const settings::Setting& setting, int32_t value, const std::string& host) const {
    setNumber(row(setting), value, host);
  }
  void setText(const settings::Setting& setting, const std::string& value, const std::string& host) const {
    setText(row(setting), value, host);
  }
  int32_t number(std::string_view name, const std::string& host) const { return number(row(name), host); }
  std::string text(std::string_view name, const std::string& host) const { return text(row(name), host); }
  void setNumber(std::string_view name, int32_t value, const std::string& host) const {
    setNumber(row(name), value, host);
  }
  void setText(std::string_view name, const std::string& value, const std::string& host) const {
    setText(row(name), value, host);
  }

  int32_t number(const SettingRow& row, const std::string& host) const;
  std::string text(const SettingRow& row, const std::string& host) const;
  void setNumber(const SettingRow& row, int32_t value, const std::string& host) const;
  void setText(const SettingRow& row, const std::string& value, const std::string& host) const;

 private:
  const std::string& hostFor(const SettingRow& row, const std::string& host) const;

  const ServiceRegistry* registry_;
  const ServiceSchema* schema_;
};

// "Connector Root Directory" of the connectors key, read for the host.
std::string GetConnectorRootDirectory(const ServiceRegistry& registry, const std::string& host);
// <Connector Root Directory>\<connector>\inbound and ...\outgoing, the root
// read for the host.
std::string GetConnectorInboundDirectory(const ServiceRegistry& registry, const std::string& connector,
                                         const std::string& host);
std::string GetConnectorOutgoingDirectory(const ServiceRegistry& registry, const std::string& connector,
                                          const std::string& host);
// "Admin Winsock Enabled" of the root key, on this machine.
int32_t GetAdminWinsockEnabled(const ServiceRegistry& registry);

}  // namespace zv::console::ext
