// The settings tables of the service keys. Each row: the value's name, its
// type, the console's default, this server or always this machine, and the
// subkey below the service key. A getter's default is the console's, not
// always the service's own: the pages show what the getters return.
#include "admin/services/frame/service_settings.h"
#include "common/service_names.h"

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

std::vector<SettingRow> withLogging(std::vector<SettingRow> rows, bool w3c) {
  for (SettingRow& row : loggingRows(w3c)) rows.push_back(row);
  return rows;
}

// Ports, SSL and bindings of the POP3 and IMAP listeners.
std::vector<SettingRow> listenerRows(int32_t listenPort) {
  return {
      {.name = "Listen Port", .kind = K::Dword, .defaultNumber = listenPort},
      {.name = "Alternate Port Enabled", .kind = K::Dword},
      {.name = "Alternate Port", .kind = K::Dword},
      {.name = "Listen Port SSL Enabled", .kind = K::Dword},
      {.name = "Alternate Port SSL Enabled", .kind = K::Dword},
      {.name = "Inbound Server Bindings", .kind = K::String},
      {.name = "Extensions", .kind = K::String},
  };
}

std::vector<SettingRow> popRows() {
  std::vector<SettingRow> rows = listenerRows(0);
  // The connection bound the POP3 service enforces (with "Limit Receive
  // Threads", which the console leaves alone).
  rows.push_back({.name = "Maximum Recv Threads", .kind = K::Dword});
  rows.push_back({.name = "APOP Enabled", .kind = K::Dword});
  rows.push_back({.name = "Alternate @ characters", .kind = K::String});
  rows.push_back({.name = "Client Timeout", .kind = K::Dword});
  rows.push_back({.name = "Welcome Message", .kind = K::String});
  rows.push_back({.name = "Scramble Welcome Enabled", .kind = K::Dword});
  rows.push_back({.name = "Concurrent Access Enabled", .kind = K::Dword});
  rows.push_back({.name = "Default Access Authorization", .kind = K::Dword});
  return withLogging(std::move(rows), true);
}

std::vector<SettingRow> imapRows() {
  std::vector<SettingRow> rows = listenerRows(143);
  rows.push_back({.name = "Limit Receive Threads", .kind = K::Dword});
  rows.push_back({.name = "Maximum Recv Threads", .kind = K::Dword, .defaultNumber = 32});
  rows.push_back({.name = "Public Folders Enabled", .kind = K::Dword});
  rows.push_back({.name = "Idle Timeout", .kind = K::Dword, .defaultNumber = 28800});
  return withLogging(std::move(rows), true);
}

std::vector<SettingRow> connectorRows() {
  return withLogging(
      {
          {.name = "Postmaster Receives Mail When Quota Exceeded", .kind = K::Dword},
          {.name = "Quota Exceeded Notification Mode", .kind = K::Dword, .defaultNumber = 1},
          {.name = "Quota Enumeration Mode", .kind = K::Dword},
          {.name = "No NDR Generation", .kind = K::Dword},
          {.name = "Force Remailing", .kind = K::Dword},
          // 1 as the connector takes a missing value: redirections honoured.
          {.name = "Redirection Enabled", .kind = K::Dword, .defaultNumber = 1},
          {.name = "Auto Responders Enabled", .kind = K::Dword},
          {.name = "Auto Responder Reply Mode", .kind = K::Dword},
      },
      false);
}

std::vector<SettingRow> httpMailRows() {
  return withLogging(
      {
          {.name = "Listen Port", .kind = K::Dword, .defaultNumber = 8080},
          {.name = "Command Timeout", .kind = K::Dword, .defaultNumber = 2000},
          {.name = "Public Folders Enabled", .kind = K::Dword},
          {.name = "Inbound Server Bindings", .kind = K::String},
      },
      true);
}

std::vector<SettingRow> mtaRows() {
  return withLogging(
      {
          {.name = "Inbound Command Message Max Deliver Time", .kind = K::Dword, .defaultNumber = 3},
          {.name = "Maximum Transfer Threads", .kind = K::Dword, .defaultNumber = 64},
          {.name = "Pickup Event Enabled", .kind = K::Dword},
          {.name = "Pickup Event Command", .kind = K::String},
      },
      false);
}

// The POP retrieval connector's General page and its inbound queue view.
std::vector<SettingRow> retrievalRows() {
  return withLogging(
      {
          {.name = "Inbound Poll Interval", .kind = K::Dword},
          {.name = "Maximum Threads", .kind = K::Dword, .defaultNumber = 16},
          {.name = "Days to keep email history", .kind = K::Dword, .defaultNumber = 30},
          {.name = "Add Received Header", .kind = K::Dword, .defaultNumber = 1},
          {.name = "Inbound Directory", .kind = K::String},
      },
      true);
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
  static const ServiceSchema schema{zv::services::kPop3Service, "SOFTWARE\\Zelvane\\Zelvane\\Services\\POP", popRows()};
  return schema;
}

const ServiceSchema& imapSchema() {
  static const ServiceSchema schema{zv::services::kImapService, "SOFTWARE\\Zelvane\\Zelvane\\Services\\IMAP", imapRows()};
  return schema;
}

const ServiceSchema& postofficeConnectorSchema() {
  static const ServiceSchema schema{zv::services::kPostofficeConnector, "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\SF", connectorRows()};
  return schema;
}

const ServiceSchema& httpMailSchema() {
  static const ServiceSchema schema{zv::services::kHttpMailService, "SOFTWARE\\Zelvane\\Zelvane\\services\\HTTPMail", httpMailRows()};
  return schema;
}

const ServiceSchema& mtaSchema() {
  static const ServiceSchema schema{zv::services::kTransferAgent, "SOFTWARE\\Zelvane\\Zelvane\\agents\\MTA", mtaRows()};
  return schema;
}

const ServiceSchema& retrievalSchema() {
  static const ServiceSchema schema{zv::services::kPopRetrievalConnector, "SOFTWARE\\Zelvane\\Zelvane\\Connectors\\POP", retrievalRows()};
  return schema;
}

}  // namespace zv::console::ext
