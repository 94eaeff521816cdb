// The console's registry layer.
#include "admin/console/mod_registry.h"

#include <optional>

#include "admin/console/bound_object.h"
#include "platform/automation/automation_error.h"

namespace zv::console {
namespace {

using automation::AutomationError;
using automation::Variant;
using zv::reg::Hive;

constexpr char kSettingsClass[] = "ZVAOSO.Setting";

// The settings object for one value, or nullopt after the message.
std::optional<BoundObject> remoteSetting(const ShowMessage& show, const std::string& key, const std::string& name,
                                         const std::string& value, const std::string& host) {
  try {
    BoundObject setting(kSettingsClass, host, false);
    setting.setText("Host", host);
    setting.setText("hKey", key);
    setting.setText("ValueName", name);
    setting.setText("Value", value);
    setting.call("SetHost");
    return setting;
  } catch (const AutomationError& error) {
    if (show) show("Remote administration error:" + error.info().description, "Error", MessageIcon::Critical);
    return std::nullopt;
  }
}

// A decimal text as a 32-bit number, nullopt when it is none.
std::optional<int32_t> decimal(const std::string& text) {
  try {
    return Variant::text(text).toLong();
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

}  // namespace

int32_t ModRegistry::getDWORDValue(const std::string& key, const std::string& name, int32_t defaultValue,
                                   const std::string& host) const {
  if (isLocalHost(host)) {
    auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
    if (!value || value->type != zv::reg::REG_DWORD || value->data.size() < 4) return defaultValue;
    return static_cast<int32_t>(value->asDword());
  }
  auto setting = remoteSetting(show_, key, name, "", host);
  if (!setting) return defaultValue;
  try {
    if (setting->call("GetRegistryWord") == 0) return defaultValue;
    return decimal(setting->text("Value")).value_or(defaultValue);
  } catch (const AutomationError&) {
    return defaultValue;
  }
}

std::string ModRegistry::getStringValue(const std::string& key, const std::string& name,
                                        const std::string& host) const {
  if (isLocalHost(host)) {
    auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
    if (!value) return {};
    if (value->type == zv::reg::REG_DWORD) return std::to_string(static_cast<int32_t>(value->asDword()));
    return value->asString();
  }
  auto setting = remoteSetting(show_, key, name, "", host);
  if (!setting) return {};
  try {
    return setting->call("GetRegistryString") != 0 ? setting->text("Value") : std::string();
  } catch (const AutomationError&) {
    return {};
  }
}

bool ModRegistry::setLocalValue(const std::string& key, const std::string& name, const std::string& data,
                                zv::reg::ValueType type) {
  if (type == zv::reg::REG_DWORD) {
    // A text that is no number is the caller's error, before anything is written.
    int32_t number = Variant::text(data).toLong();
    return zv::reg::setValue(Hive::LocalMachine, key, name, zv::reg::Value::fromDword(static_cast<uint32_t>(number)));
  }
  return zv::reg::setValue(Hive::LocalMachine, key, name, zv::reg::Value::fromString(data, type));
}

void ModRegistry::remoteWrite(const char* method, const std::string& key, const std::string& name,
                              const std::string& text, const std::string& host) const {
  BoundObject setting(kSettingsClass, host, false);
  setting.setText("Host", host);
  setting.setText("hKey", key);
  setting.setText("ValueName", name);
  setting.setText("Value", text);
  setting.call("SetHost");
  if (setting.call(method) == 0 && show_) show_("Error setting remote values", "Error", MessageIcon::Critical);
}

void ModRegistry::setDWORDValue(const std::string& key, const std::string& name, const std::string& decimalText,
                                const std::string& host) const {
  if (isLocalHost(host)) {
    setLocalValue(key, name, decimalText, zv::reg::REG_DWORD);
    return;
  }
  // Checked here as well, so a text that is no number never leaves.
  Variant::text(decimalText).toLong();
  remoteWrite("SetRegistryWord", key, name, decimalText, host);
}

void ModRegistry::setStringValue(const std::string& key, const std::string& name, const std::string& text,
                                 const std::string& host) const {
  if (isLocalHost(host)) {
    setLocalValue(key, name, text, zv::reg::REG_SZ);
    return;
  }
  remoteWrite("SetRegistryString", key, name, text, host);
}

}  // namespace zv::console
