// Reading and writing declared settings through the platform registry.
#include "common/settings/reader.h"

#include <strings.h>

#include "platform/registry.h"

namespace zv::settings {
namespace {

// The longest text a setting holds; a longer one reads as missing, as the
// fixed buffers of the services' records could not take it.
constexpr size_t kTextLimit = 1023;

zv::reg::Hive hiveOf(const Setting& setting) {
  return setting.hive == Hive::CurrentUser ? zv::reg::Hive::CurrentUser : zv::reg::Hive::LocalMachine;
}

}  // namespace

std::string keyOf(const Setting& setting, std::string_view subkey) {
  // Only whole "*" components stand for the subkey; the stars of a key stand
  // next to each other and the subkey takes their place together.
  std::string key;
  std::string_view rest = setting.key;
  bool star = false;
  while (true) {
    const size_t cut = rest.find('\\');
    const std::string_view component = rest.substr(0, cut);
    if (component != "*") {
      key += component;
      star = false;
    } else if (!star) {
      key += subkey;
      star = true;
    } else {
      key.pop_back();  // the separator after the subkey
    }
    if (cut == std::string_view::npos) break;
    key += '\\';
    rest.remove_prefix(cut + 1);
  }
  return key;
}

std::optional<uint32_t> storedNumber(const Setting& setting, std::string_view subkey) {
  auto value = zv::reg::getValue(hiveOf(setting), keyOf(setting, subkey), setting.name);
  if (!value || value->type != zv::reg::REG_DWORD) return std::nullopt;
  return value->asDword();
}

std::optional<std::string> storedText(const Setting& setting, std::string_view subkey) {
  auto value = zv::reg::getValue(hiveOf(setting), keyOf(setting, subkey), setting.name);
  if (!value) return std::nullopt;
  if (value->type != zv::reg::REG_SZ && value->type != zv::reg::REG_EXPAND_SZ && value->type != zv::reg::REG_MULTI_SZ)
    return std::nullopt;
  std::string text = value->asString();
  // A multi-string reads as its first item.
  if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
  return text;
}

std::optional<std::string> rawText(const Setting& setting, std::string_view subkey) {
  return zv::reg::getString(hiveOf(setting), keyOf(setting, subkey), setting.name);
}

uint32_t readNumber(const Setting& setting, std::string_view subkey) {
  const auto stored = storedNumber(setting, subkey);
  return stored ? setting.bound(*stored) : setting.number;
}

std::string readText(const Setting& setting, std::string_view subkey) {
  auto stored = storedText(setting, subkey);
  if (!stored || stored->size() > kTextLimit || (stored->empty() && !setting.emptyIsValue))
    return std::string(setting.text);
  return std::move(*stored);
}

bool writeNumber(const Setting& setting, uint32_t value, std::string_view subkey) {
  return zv::reg::setDword(hiveOf(setting), keyOf(setting, subkey), setting.name, value);
}

bool writeText(const Setting& setting, std::string_view value, std::string_view subkey) {
  return zv::reg::setString(hiveOf(setting), keyOf(setting, subkey), setting.name, value);
}

bool erase(const Setting& setting, std::string_view subkey) {
  return zv::reg::deleteValue(hiveOf(setting), keyOf(setting, subkey), setting.name);
}

const Setting* Table::find(std::string_view name) const {
  for (const Setting* setting : *this)
    if (setting->name.size() == name.size() && ::strncasecmp(setting->name.data(), name.data(), name.size()) == 0)
      return setting;
  return nullptr;
}

}  // namespace zv::settings
