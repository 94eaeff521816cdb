// The settings accessors of the service extensions.
#include "admin/services/frame/service_settings.h"

#include <stdexcept>

#include "platform/automation/variant.h"
#include "platform/paths.h"

namespace zv::console::ext {

const SettingRow& ServiceSettings::row(std::string_view name) const {
  for (const SettingRow& row : schema_->rows)
    if (row.name == name) return row;
  throw std::logic_error("no setting \"" + std::string(name) + "\" in the schema of " + std::string(schema_->key));
}

std::string ServiceSettings::keyOf(const SettingRow& row) const {
  std::string key(row.key.empty() ? schema_->key : row.key);
  if (!row.subkey.empty()) key += "\\" + std::string(row.subkey);
  return key;
}

const std::string& ServiceSettings::hostFor(const SettingRow& row, const std::string& host) const {
  static const std::string thisMachine;
  return row.scope == ValueScope::ThisMachine ? thisMachine : host;
}

int32_t ServiceSettings::number(std::string_view name, const std::string& host) const {
  const SettingRow& r = row(name);
  if (r.kind == ValueKind::String) {
    // A text row read as a number: its text, 0 when it is none.
    try {
      return automation::Variant::text(text(name, host)).toLong();
    } catch (const std::exception&) {
      return 0;
    }
  }
  return registry_->GetDWORDValue(keyOf(r), std::string(r.name), r.defaultNumber, hostFor(r, host));
}

std::string ServiceSettings::text(std::string_view name, const std::string& host) const {
  const SettingRow& r = row(name);
  const std::string& on = hostFor(r, host);
  if (!r.defaultText.empty() && isLocalHost(on) && !zv::reg::getValue(zv::reg::Hive::LocalMachine, keyOf(r), r.name))
    return std::string(r.defaultText);
  return registry_->GetStringValue(keyOf(r), std::string(r.name), on, std::string(r.defaultText));
}

void ServiceSettings::setNumber(std::string_view name, int32_t value, const std::string& host) const {
  const SettingRow& r = row(name);
  if (r.kind == ValueKind::String)
    registry_->SetStringValue(keyOf(r), std::string(r.name), std::to_string(value), hostFor(r, host));
  else
    registry_->SetDWORDValue(keyOf(r), std::string(r.name), std::to_string(value), hostFor(r, host));
}

void ServiceSettings::setText(std::string_view name, const std::string& value, const std::string& host) const {
  const SettingRow& r = row(name);
  if (r.kind == ValueKind::Dword)
    registry_->SetDWORDValue(keyOf(r), std::string(r.name), value, hostFor(r, host));
  else
    registry_->SetStringValue(keyOf(r), std::string(r.name), value, hostFor(r, host));
}

namespace {

std::string connectorFolder(const ServiceRegistry& registry, const std::string& connector, const char* queue,
                            const std::string& host) {
  const std::string root =
      registry.GetStringValue(std::string(kRootKey) + "\\connectors", "Connector Root Directory", host);
  return zv::path::join(zv::path::join(root, connector), queue);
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
  try {
    return registry.GetDWORDValue(kRootKey, "Admin Winsock Enabled", 0, "");
  } catch (const std::exception&) {
    registry.SetDWORDValue(kRootKey, "Admin Winsock Enabled", "0", "");
    return 0;
  }
}

}  // namespace zv::console::ext
