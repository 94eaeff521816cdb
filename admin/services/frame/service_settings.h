// The settings schema of the service extensions: one table per service key
// (the value, its type, the console's default, and whether it belongs to the
// administered server or always to this machine), and ServiceSettings, the
// accessors every node, page and dialog reads and writes through (modConfig
// of each extension). A getter gives the row's default when this machine
// has no such value; on a remote server the registry access decides
// (service_registry.h). The console's defaults are not always the
// service's own: they are what the pages show.
//
// The tables hold every value the console edits of the POP3, IMAP,
// postoffice connector, HTTPMail and MTA keys (ports, bindings, limits, the
// "Extensions" token list, the logging rows) and the logging rows of the
// POP retrieval key with the values of its General page and its
// "Inbound Directory" (service_schemas.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/services/frame/service_registry.h"

namespace zv::console::ext {

enum class ValueKind { Dword, String };
enum class ValueScope { Server, ThisMachine };

struct SettingRow {
  std::string_view name;            // the value's name: "Activity Log Directory"
  ValueKind kind = ValueKind::Dword;
  int32_t defaultNumber = 0;        // Dword rows
  std::string_view defaultText{};   // String rows
  ValueScope scope = ValueScope::Server;
  std::string_view subkey{};        // below the service key ("Logging\\W3C"); "" for the key itself
  std::string_view key{};           // a key of its own below HKLM in place of the service key's
};

struct ServiceSchema {
  std::string_view service;  // the service's short name ("ZVPOPS")
  std::string_view key;      // below HKLM ("SOFTWARE\\Zelvane\\Zelvane\\Services\\POP")
  std::vector<SettingRow> rows;
};

inline constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// The schemas: the root key's rows the extensions use, and one per service.
const ServiceSchema& rootSchema();
const ServiceSchema& popSchema();
const ServiceSchema& imapSchema();
const ServiceSchema& postofficeConnectorSchema();
const ServiceSchema& httpMailSchema();
const ServiceSchema& mtaSchema();
const ServiceSchema& retrievalSchema();

// The W3C fields in list order: the entry text and the value name in the
// subkey Logging\W3C of the service key.
struct W3CFieldRow {
  const char* text;
  const char* valueName;
};
extern const W3CFieldRow kW3CFields[14];
inline constexpr char kW3CSubkey[] = "Logging\\W3C";

class ServiceSettings {
 public:
  ServiceSettings(const ServiceRegistry& registry, const ServiceSchema& schema)
      : registry_(&registry), schema_(&schema) {}

  // The row of a value name (exact); a std::logic_error for a name the
  // schema does not hold.
  const SettingRow& row(std::string_view name) const;
  // The full key of a row.
  std::string keyOf(const SettingRow& row) const;
  const ServiceSchema& schema() const { return *schema_; }
  const ServiceRegistry& registry() const { return *registry_; }

  int32_t number(std::string_view name, const std::string& host) const;
  std::string text(std::string_view name, const std::string& host) const;
  void setNumber(std::string_view name, int32_t value, const std::string& host) const;
  void setText(std::string_view name, const std::string& value, const std::string& host) const;

 private:
  const std::string& hostFor(const SettingRow& row, const std::string& host) const;

  const ServiceRegistry* registry_;
  const ServiceSchema* schema_;
};

// <Connector Root Directory>\<connector>\inbound and ...\outgoing, the root
// read for the host.
std::string GetConnectorInboundDirectory(const ServiceRegistry& registry, const std::string& connector,
                                         const std::string& host);
std::string GetConnectorOutgoingDirectory(const ServiceRegistry& registry, const std::string& connector,
                                          const std::string& host);
// "Admin Winsock Enabled" of the root key, on this machine.
int32_t GetAdminWinsockEnabled(const ServiceRegistry& registry);

}  // namespace zv::console::ext
