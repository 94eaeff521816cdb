// The extensions' registry access.
#include "admin/services/frame/service_registry.h"

#include <optional>

#include "admin/console/bound_object.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"

namespace zv::console::ext {
namespace {

using automation::AutomationError;
using automation::Variant;
using zv::reg::Hive;

constexpr char kSettingsClass[] = "ZVAOSO.Setting";

std::optional<int32_t> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  try {
    return Variant::text(text).toLong();
  } catch (const AutomationError&) {
    return std::nullopt;
  }
}

// Raises the type mismatch of a text that is no 32-bit number.
int32_t number(const std::string& text) { return Variant::text(text).toLong(); }

}  // namespace

void ServiceRegistry::box(const std::string& text, bool plain) const {
  if (!show_) return;
  if (plain) show_(text, defaultTitle_, MessageIcon::None);
  else show_(text, "Error", MessageIcon::Critical);
}

int32_t ServiceRegistry::GetDWORDValue(const std::string& key, const std::string& name, int32_t defaultValue,
                                       const std::string& host) const {
  if (isLocalHost(host)) {
    auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
    if (!value || value->type != zv::reg::REG_DWORD || value->data.size() < 4) return defaultValue;
    return static_cast<int32_t>(value->asDword());
  }
  std::optional<BoundObject> setting;
  try {
    setting.emplace(kSettingsClass, host, false);
  } catch (const AutomationError& error) {
    box("Remote administration error:" + error.info().description, variant_.plainReadBox);
    return defaultValue;
  }
  try {
    auto fill = [&] {
      setting->setText("hKey", key);
      setting->setText("ValueName", name);
      setting->setText("Value", "");
    };
    setting->setText("Host", host);
    if (variant_.bindFirst) setting->call("SetHost");
    fill();
    if (!variant_.bindFirst) setting->call("SetHost");
    // A host that cannot tell must not make a page write a number back.
    if (setting->call("GetRegistryWord") == 0) return defaultValue;
    return decimal(setting->text("Value")).value_or(defaultValue);
  } catch (const AutomationError&) {
    return defaultValue;
  }
}

std::string ServiceRegistry::GetStringValue(const std::string& key, const std::string& name, const std::string& host,
                                            const std::string& defaultText) const {
  if (isLocalHost(host)) {
    auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
    if (!value) return {};
    if (value->type == zv::reg::REG_DWORD) return std::to_string(static_cast<int32_t>(value->asDword()));
    return value->asString();
  }
  std::optional<BoundObject> setting;
  try {
    setting.emplace(kSettingsClass, host, false);
  } catch (const AutomationError& error) {
    box("Remote administration error:" + error.info().description, variant_.plainReadBox);
    return variant_.textOnlySuccess ? defaultText : std::string();
  }
  try {
    setting->setText("Host", host);
    if (variant_.bindFirst) setting->call("SetHost");
    setting->setText("hKey", key);
    setting->setText("ValueName", name);
    setting->setText("Value", "");
    if (!variant_.bindFirst) setting->call("SetHost");
    const int32_t result = setting->call("GetRegistryString");
    if (variant_.textOnlySuccess && result == 0) return defaultText;
    return setting->text("Value");
  } catch (const AutomationError&) {
    return variant_.textOnlySuccess ? defaultText : std::string();
  }
}

bool ServiceRegistry::SetLocalValue(const std::string& key, const std::string& name, const std::string& data,
                                    zv::reg::ValueType type) {
  if (type == zv::reg::REG_DWORD)
    return zv::reg::setValue(Hive::LocalMachine, key, name, zv::reg::Value::fromDword(static_cast<uint32_t>(number(data))));
  return zv::reg::setValue(Hive::LocalMachine, key, name, zv::reg::Value::fromString(data, type));
}

void ServiceRegistry::remoteWrite(const char* method, const std::string& key, const std::string& name,
                                  const std::string& text, const std::string& host) const {
  std::optional<BoundObject> setting;
  try {
    setting.emplace(kSettingsClass, host, false);
  } catch (const AutomationError& error) {
    box("Remote administration error:" + error.info().description, false);
    return;
  }
  int32_t result = 0;
  try {
    setting->setText("Host", host);
    if (variant_.bindFirst) setting->call("SetHost");
    setting->setText("hKey", key);
    setting->setText("ValueName", name);
    setting->setText("Value", text);
    if (!variant_.bindFirst) setting->call("SetHost");
    result = setting->call(method);
  } catch (const AutomationError&) {
    if (variant_.refusalsToCaller) throw;
    result = 0;
  }
  if (result == 0) box("Error setting remote values", false);
}

void ServiceRegistry::SetDWORDValue(const std::string& key, const std::string& name, const std::string& decimalText,
                                    const std::string& host) const {
  // Checked before anything is written, here or on the host.
  const int32_t value = number(decimalText);
  if (isLocalHost(host)) {
    SetLocalValue(key, name, std::to_string(value), zv::reg::REG_DWORD);
    return;
  }
  remoteWrite("SetRegistryWord", key, name, decimalText, host);
}

void ServiceRegistry::SetStringValue(const std::string& key, const std::string& name, const std::string& text,
                                     const std::string& host) const {
  if (isLocalHost(host)) {
    SetLocalValue(key, name, text, zv::reg::REG_SZ);
    return;
  }
  remoteWrite("SetRegistryString", key, name, text, host);
}

}  // namespace zv::console::ext
