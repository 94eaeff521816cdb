// The settings tables of the service keys. Each row: the value's name, its
// type, the console's default, this server or always this machine, and the
// subkey below the service key. The service pages add their rows here.
#include "admin/services/frame/service_settings.h"

namespace zv::console::ext {
namespace {

using K = ValueKind;

// What every logging page and W3C dialog reads and writes.
std::vector<SettingRow> loggingRows(bool w3c) {
  std::vector<SettingRow> rows = {
      {.name = "Activity Log Enabled", .kind = K::Dword},
      {.name = "Debug Enabled", .kind = K::Dword},
      {.name = "Activity Log Directory", .kind = K::String},
      {.name = "Debug Log File Directory", .kind = K::String},
  };
  if (!w3c) return rows;
  rows.push_back({.name = "W3C Logging Enabled", .kind = K::Dword});
  rows.push_back({.name = "W3C Logging Directory", .kind = K::String});
  rows.push_back({.name = "W3C Logging Rollover Frequency", .kind = K::Dword});
  for (const W3CFieldRow& field : kW3CFields)
    rows.push_back({.name = field.valueName, .kind = K::Dword, .subkey = kW3CSubkey});
  return rows;
}

}  // namespace

const W3CFieldRow kW3CFields[14] = {
    {"Date (date)", "date"},
    {"Time (time)", "time"},
    {"Client IP Address (c-ip)", "c-ip"},
    {"Zelvane Account", "account"},
    {"Server IP Address (s-ip)", "s-ip"},
    {"Server Port (s-port)", "s-port"},
    {"Method (cs-method)", "cs-method"},
    {"URI Strem (cs-uri-stem)", "cs-uri-stem"},
    {"URI Query (cs-uri-query)", "cs-uri-query"},
    {"Server Name (s-computername)", "s-computername"},
    {"Bytes Sent (sc-bytes)", "sc-bytes"},
    {"Bytes Received (cs-bytes)", "cs-bytes"},
    {"Time Taken (time-taken)", "time-taken"},
    {"User Agent (cs(User-Agent))", "agent"},
};

const ServiceSchema& rootSchema() {
  static const ServiceSchema schema{
      "", kRootKey,
      {
          {.name = "Admin Winsock Enabled", .kind = K::Dword, .scope = ValueScope::ThisMachine},
      }};
  return schema;
}

const ServiceSchema& popSchema() {
  static const ServiceSchema schema{"ZVPOPS", "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP", loggingRows(true)};
  return schema;
}

const ServiceSchema& imapSchema() {
  static const ServiceSchema schema{"ZVIMAPS", "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP", loggingRows(true)};
  return schema;
}

const ServiceSchema& postofficeConnectorSchema() {
  static const ServiceSchema schema{"ZVPOCS", "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF", loggingRows(false)};
  return schema;
}

const ServiceSchema& httpMailSchema() {
  static const ServiceSchema schema{"ZVHTTPS", "SOFTWARE\\Zelvane\\Zelvane\\services\\HTTPMail", loggingRows(true)};
  return schema;
}

const ServiceSchema& mtaSchema() {
  static const ServiceSchema schema{"ZVMTAS", "SOFTWARE\\Zelvane\\Zelvane\\agents\\MTA", loggingRows(false)};
  return schema;
}

const ServiceSchema& retrievalSchema() {
  static const ServiceSchema schema{"ZVPOPCS", "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\POP", loggingRows(true)};
  return schema;
}

}  // namespace zv::console::ext
