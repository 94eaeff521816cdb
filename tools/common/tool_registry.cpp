// Registry routines over the platform registry.
#include "tools/common/tool_registry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/settings/reader.h"

namespace zv::tools {

namespace {

using zv::reg::Hive;

// Reads, writes and deletes registry values, with the local machine's hive filled in except in
// setLocalValue, where the caller names it. The overloads that take a Setting work out its key and
// name and pass them to the overloads that take texts, and every write ends in setLocalValue. A
// missing value reads as "" or 0, so callers cannot tell it from a stored one. joinKey adds a
// backslash only when the key is not empty and does not already end in one.
std::string joinKey(std::string_view key, std::string_view subkey) {
  std::string out(key);
  if (!out.empty() && out.back() != '\\') out.push_back('\\');
  out.append(subkey);
  return out;
}

// A number comes back as decimal text, so the string readers work on REG_DWORD values too.
std::string textOf(const zv::reg::Value& value) {
  if (value.type == zv::reg::REG_DWORD) return std::to_string(value.asDword());
  return value.asString();
}

// Decimal text as a 32-bit number; false when it is none.
bool parseDword(std::string_view text, uint32_t& out) {
  std::string s(text);
  size_t first = s.find_first_not_of(" \t");
  size_t last = s.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  s = s.substr(first, last - first + 1);
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise fail a good number.
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(s.c_str(), &end, 10);
  // Refuses text with no digits and text with something after them, such as "12x".
  if (errno != 0 || end == s.c_str() || *end != '\0') return false;
  // Negative numbers down to INT32_MIN are taken and wrap: "-1" becomes 4294967295. "4294967296"
  // is one too many and is refused.
  if (n < INT32_MIN || n > static_cast<long long>(UINT32_MAX)) return false;
  out = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

std::string readLocalString(std::string_view key, std::string_view name) {
  auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
  return value ? textOf(*value) : std::string();
}

std::string readClassesRootString(std::string_view key, std::string_view name) {
  return readLocalString(joinKey(kClassesRoot, key), name);
}

uint32_t readLocalDWORD(std::string_view key, std::string_view name) {
  auto value = zv::reg::getValue(Hive::LocalMachine, key, name);
  // A value of another type also gives 0; its text is not converted.
  return value && value->type == zv::reg::REG_DWORD ? value->asDword() : 0;
}

std::string readLocalString(const zv::settings::Setting& setting, std::string_view subkey) {
  return readLocalString(zv::settings::keyOf(setting, subkey), setting.name);
}

uint32_t readLocalDWORD(const zv::settings::Setting& setting, std::string_view subkey) {
  return readLocalDWORD(zv::settings::keyOf(setting, subkey), setting.name);
}

bool setLocalValue(Hive root, std::string_view key, std::string_view name, std::string_view data,
                   zv::reg::ValueType type) {
  // Empty data becomes a single blank. As a REG_DWORD that is no number, so the call returns false
  // and writes nothing.
  std::string text = data.empty() ? std::string(" ") : std::string(data);
  if (type == zv::reg::REG_DWORD) {
    uint32_t number = 0;
    if (!parseDword(text, number)) return false;
    return zv::reg::setValue(root, key, name, zv::reg::Value::fromDword(number));
  }
  if (type == zv::reg::REG_SZ || type == zv::reg::REG_EXPAND_SZ)
    return zv::reg::setValue(root, key, name, zv::reg::Value::fromString(text, type));
  zv::reg::Value value;
  value.type = type;
  // Other types store the characters as they are, with no closing zero added.
  value.data.assign(text.begin(), text.end());
  return zv::reg::setValue(root, key, name, value);
}

// The result of setLocalValue is dropped, so a failed write goes unnoticed by the caller.
void writeLocalValue(std::string_view key, std::string_view name, std::string_view data, zv::reg::ValueType type) {
  setLocalValue(Hive::LocalMachine, key, name, data, type);
}

void writeLocalValue(const zv::settings::Setting& setting, std::string_view data, std::string_view subkey) {
  writeLocalValue(zv::settings::keyOf(setting, subkey), setting.name, data,
                  setting.kind == zv::settings::Kind::Number ? zv::reg::REG_DWORD : zv::reg::REG_SZ);
}

uint32_t deleteLocalValue(std::string_view key, std::string_view name) {
  return zv::reg::deleteValue(Hive::LocalMachine, key, name) ? 0 : kErrorFileNotFound;
}

uint32_t deleteLocalKey(std::string_view key, std::string_view subkey) {
  std::string path = joinKey(key, subkey);
  // An empty subkey is refused, so a call that names none cannot delete the parent key itself.
  if (subkey.empty() || !zv::reg::keyExists(Hive::LocalMachine, path)) return kErrorFileNotFound;
  // A key that still has subkeys is not deleted; the caller must remove the lowest keys first.
  if (!zv::reg::subkeys(Hive::LocalMachine, path).empty()) return kErrorAccessDenied;
  return zv::reg::deleteKey(Hive::LocalMachine, path) ? 0 : kErrorAccessDenied;
}

bool localKeyExists(std::string_view key) { return zv::reg::keyExists(Hive::LocalMachine, key); }

std::vector<std::string> localSubkeys(std::string_view key) {
  // A missing key gives an empty list, the same as a key without subkeys.
  if (!zv::reg::keyExists(Hive::LocalMachine, key)) return {};
  return zv::reg::subkeys(Hive::LocalMachine, key);
}

}  // namespace zv::tools
