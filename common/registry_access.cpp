// Registry values under HKLM (the suite's settings) and HKCU (per user), and
// the product folders named under the root key. Readers never apply a
// default: 0 tells the caller to use its own.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "common/registry_access.h"
#include "common/settings/tables/address_map_backend.h"
#include "common/settings/tables/root.h"
#include "platform/registry.h"

namespace {

using zv::reg::Hive;

constexpr size_t kStringLimit = 1024;  // bytes of a string value, terminator included
constexpr size_t kWriteLimit = 1023;   // characters written by the string writers

bool usableKey(const char* key) { return key && *key; }

// The text of a string value when it has at most limit - 1 characters. A value
// of another type reads as missing, as a string read of it would give nothing useful.
std::optional<std::string> readString(Hive hive, const char* key, const char* name, size_t limit) {
  if (!usableKey(key)) return std::nullopt;
  auto value = zv::reg::getValue(hive, key, name ? name : "");
  if (!value) return std::nullopt;
  if (value->type != zv::reg::REG_SZ && value->type != zv::reg::REG_EXPAND_SZ && value->type != zv::reg::REG_MULTI_SZ)
    return std::nullopt;
  std::string text = value->asString();
  text.resize(strnlen(text.c_str(), text.size()));  // a multi-string reads as its first item
  if (text.size() + 1 > limit) return std::nullopt;
  return text;
}

int readDword(Hive hive, const char* key, const char* name, uint32_t* output) {
  if (!usableKey(key) || !output) return 0;
  auto value = zv::reg::getValue(hive, key, name ? name : "");
  if (!value || value->type != zv::reg::REG_DWORD) return 0;
  *output = value->asDword();
  return 1;
}

bool writeString(Hive hive, const char* key, const char* name, const char* text) {
  if (!usableKey(key)) return false;
  std::string data = text ? text : "";
  if (data.size() > kWriteLimit) data.resize(kWriteLimit);
  return zv::reg::setString(hive, key, name ? name : "", data);
}

// A declared text read like ReadRegistryString: the text when it fits output.
int readSetting(const zv::settings::Setting& setting, std::span<char> output) {
  if (output.empty()) return 0;
  const std::string text = zv::settings::readText(setting);
  if (text.empty() || text.size() + 1 > std::min(output.size(), kStringLimit)) {
    output[0] = '\0';
    return 0;
  }
  memcpy(output.data(), text.c_str(), text.size() + 1);
  return 1;
}

}  // namespace

int ReadRegistryString(const char* key, const char* name, std::span<char> output) {
  if (output.empty()) return 0;
  auto text = readString(Hive::LocalMachine, key, name, std::min(output.size(), kStringLimit));
  if (!text || text->empty()) {
    output[0] = '\0';
    return 0;
  }
  memcpy(output.data(), text->c_str(), text->size() + 1);
  return 1;
}

int ReadRegistryDword(const char* key, const char* name, uint32_t* output) {
  return readDword(Hive::LocalMachine, key, name, output);
}

std::string ReadRegistryText(const char* key, const char* name) {
  char value[1024] = "";
  ReadRegistryString(key, name, value);
  return value;
}

uint32_t ReadRegistryDwordOr(const char* key, const char* name, uint32_t fallback) {
  uint32_t value = 0;
  return ReadRegistryDword(key, name, &value) ? value : fallback;
}

void WriteRegistryString(const char* key, const char* name, const char* text) {
  writeString(Hive::LocalMachine, key, name, text);
}

int WriteRegistryDword(const char* key, const char* name, uint32_t value) {
  if (!usableKey(key)) return 0;
  return zv::reg::setDword(Hive::LocalMachine, key, name ? name : "", value) ? 1 : 0;
}

int ReadUserRegistryString(const char* key, const char* name, std::span<char> output) {
  if (output.empty()) return 0;
  auto text = readString(Hive::CurrentUser, key, name, std::min(output.size(), kStringLimit));
  if (!text) return 0;
  memcpy(output.data(), text->c_str(), text->size() + 1);
  return 1;
}

int ReadUserRegistryDword(const char* key, const char* name, uint32_t* output) {
  return readDword(Hive::CurrentUser, key, name, output);
}

int WriteUserRegistryString(const char* key, const char* name, const char* text) {
  return writeString(Hive::CurrentUser, key, name, text) ? 1 : 0;
}

int GetApplicationDirectory(std::span<char> output) {
  return readSetting(zv::settings::root::ApplicationDirectory, output);
}

int GetProviderDLL(const char* key, std::span<char> output) {
  // Every backend's subkey holds the same values.
  if (!usableKey(key)) {
    if (!output.empty()) output[0] = '\0';
    return 0;
  }
  return readSetting(zv::settings::relocated(zv::settings::address_map_backend::ProviderDLL, key), output);
}

int GetActivityLogDirectory(std::span<char> output) {
  return readSetting(zv::settings::root::ActivityLogDirectory, output);
}

int GetProductVersion(std::span<char> output) { return readSetting(zv::settings::root::Version, output); }
