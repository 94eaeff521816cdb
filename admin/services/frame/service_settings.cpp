// The settings accessors of the service extensions.
#include "admin/services/frame/service_settings.h"

#include <strings.h>

#include <stdexcept>

#include "admin/console/setting_view.h"
#include "common/settings/tables/connectors.h"
#include "common/settings/tables/root.h"
#include "platform/automation/variant.h"
#include "platform/paths.h"

namespace zv::console::ext {

namespace st = zv::settings;

SettingRow::SettingRow(const st::Setting& declared, std::string_view subkey, bool thisMachine)
    : setting(&declared),
      name(declared.name),
      kind(declared.kind == st::Kind::Number ? ValueKind::Dword : ValueKind::String),
      scope(thisMachine || declared.hostOnly ? ValueScope::ThisMachine : ValueScope::Server),
      subkey(subkey) {}

std::vector<SettingRow> W3CFieldRows(const st::Table& fields, std::string_view subkey) {
  std::vector<SettingRow> rows;
  for (const W3CFieldRow& field : kW3CFields)
    if (const st::Setting* declared = fields.find(field.valueName)) rows.emplace_back(*declared, subkey);
  return rows;
}

const SettingRow& ServiceSettings::row(std::string_view name) const {
  for (const SettingRow& row : schema_->rows)
    if (row.name.size() == name.size() && strncasecmp(row.name.data(), name.data(), name.size()) == 0) return row;
  throw std::logic_error("no setting \"" + std::string(name) + "\" in the view of " + std::string(schema_->key));
}

const SettingRow& ServiceSettings::row(const st::Setting& setting) const {
  for (const SettingRow& row : schema_->rows)
    if (row.setting == &setting) return row;
  throw std::logic_error("no setting \"" + std::string(setting.name) + "\" of " + std::string(setting.key) +
                         " in the view of " + std::string(schema_->key));
}

std::string ServiceSettings::keyOf(const SettingRow& row) const {
  return ViewKey(*row.setting, row.subkey, {schema_->key});
}

const std::string& ServiceSettings::hostFor(const SettingRow& row, const std::string& host) const {
  static const std::string thisMachine;
  return row.scope == ValueScope::ThisMachine ? thisMachine : host;
}

int32_t ServiceSettings::number(const SettingRow& r, const std::string& host) const {
  if (r.kind == ValueKind::String) {
    // A text row read as a number: its text, 0 when it is none.
    try {
      return automation::Variant::text(text(r, host)).toLong();
    } catch (const std::exception&) {
      return 0;
    }
  }
  return registry_->GetDWORDValue(keyOf(r), std::string(r.name),
                                  static_cast<int32_t>(r.setting->consoleDefaultNumber()), hostFor(r, host));
}

std::string ServiceSettings::text(const SettingRow& r, const std::string& host) const {
  const std::string& on = hostFor(r, host);
  const std::string fallback(r.setting->consoleDefaultText());
  if (!fallback.empty() && isLocalHost(on) && !zv::reg::getValue(zv::reg::Hive::LocalMachine, keyOf(r), r.name))
    return fallback;
  return registry_->GetStringValue(keyOf(r), std::string(r.name), on, fallback);
}

void ServiceSettings::setNumber(const SettingRow& r, int32_t value, const std::string& host) const {
  if (r.kind == ValueKind::String)
    registry_->SetStringValue(keyOf(r), std::string(r.name), std::to_string(value), hostFor(r, host));
  else
    registry_->SetDWORDValue(keyOf(r), std::string(r.name), std::to_string(value), hostFor(r, host));
}

void ServiceSettings::setText(const SettingRow& r, const std::string& value, const std::string& host) const {
  if (r.kind == ValueKind::Dword)
    registry_->SetDWORDValue(keyOf(r), std::string(r.name), value, hostFor(r, host));
  else
    registry_->SetStringValue(keyOf(r), std::string(r.name), value, hostFor(r, host));
}

std::string GetConnectorRootDirectory(const ServiceRegistry& registry, const std::string& host) {
  const st::Setting& root = st::connectors::ConnectorRootDirectory;
  return registry.GetStringValue(ViewKey(root, {}, {ZV_SETTINGS_ROOT "\\connectors"}), std::string(root.name), host);
}

namespace {

std::string connectorFolder(const ServiceRegistry& registry, const std::string& connector, const char* queue,
                            const std::string& host) {
  return zv::path::join(zv::path::join(GetConnectorRootDirectory(registry, host), connector), queue);
}

}  // namespace

std::string GetConnectorInboundDirectory(const ServiceRegistry& registry, const std::string& connector,
                                         const std::string& host) {
  return connectorFolder(registry, connector, "inbound", host);
}

std::string GetConnectorOutgoingDirectory(const ServiceRegistry& registry, const std::string& connector,
                                          const std::string& host) {
  return connectorFolder(registry, connector, "outgoing", host);
}

int32_t GetAdminWinsockEnabled(const ServiceRegistry& registry) {
  const st::Setting& winsock = st::root::AdminWinsockEnabled;
  const std::string key(winsock.key), name(winsock.name);
  try {
    return registry.GetDWORDValue(key, name, 0, "");
  } catch (const std::exception&) {
    registry.SetDWORDValue(key, name, "0", "");
    return 0;
  }
}

}  // namespace zv::console::ext
