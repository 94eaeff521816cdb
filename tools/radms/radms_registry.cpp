// The four registry functions that SETTING requests run on the host.
#include "tools/radms/radms_registry.h"

#include <cstring>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "tools/radms/radms_setting_policy.h"

namespace zv::radms {
namespace {

constexpr int kStringParameterSize = 4096;
constexpr size_t kReadLimit = 1023;

// The text of a parameter: up to its first zero byte inside its SIZE.
std::string textOf(const Parameter& parameter) {
  const auto* bytes = reinterpret_cast<const char*>(parameter.bytes.data());
  return std::string(bytes, strnlen(bytes, static_cast<size_t>(parameter.size)));
}

bool validKeyPath(const std::string& key) {
  if (key.empty()) return false;
  size_t start = 0;
  while (start <= key.size()) {
    size_t end = key.find_first_of("\\/", start);
    if (end == std::string::npos) end = key.size();
    std::string part = key.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool runRegistryFunction(const std::string& function, std::vector<Parameter>& parameters, int32_t& result,
                         std::vector<int>& returned, std::string& refusal) {
  using zv::reg::Hive;
  returned.clear();
  refusal.clear();
  if (parameters.size() != 3) return false;
  std::string key = textOf(parameters[0]);
  std::string name = textOf(parameters[1]);
  Parameter& value = parameters[2];
  bool keyOk = validKeyPath(key);
  bool write = function == "SetRegistryWord" || function == "SetRegistryString";
  if (keyOk && (write || function == "GetRegistryWord" || function == "GetRegistryString")) {
    refusal = settingRefusal(key, name, write);
    if (!refusal.empty()) return false;
  }

  if (function == "GetRegistryWord") {
    if (value.size != 4) return false;
    uint32_t word = 0;
    result = keyOk && ReadRegistryDword(key.c_str(), name.c_str(), &word) ? 1 : 0;
    if (result) memcpy(value.bytes.data(), &word, 4);
    returned = {3};
    return true;
  }
  if (function == "SetRegistryWord") {
    if (value.size != 4) return false;
    uint32_t word = 0;
    memcpy(&word, value.bytes.data(), 4);
    result = keyOk && zv::reg::setDword(Hive::LocalMachine, key, name, word) ? 1 : 0;
    return true;
  }
  if (function == "GetRegistryString") {
    if (value.size != kStringParameterSize) return false;
    std::fill(value.bytes.begin(), value.bytes.end(), 0);
    auto text = keyOk ? zv::reg::getString(Hive::LocalMachine, key, name) : std::nullopt;
    result = text && !text->empty() ? 1 : 0;
    if (result) memcpy(value.bytes.data(), text->data(), std::min(text->size(), kReadLimit));
    returned = {3};
    return true;
  }
  if (function == "SetRegistryString") {
    result = keyOk && zv::reg::setString(Hive::LocalMachine, key, name, textOf(value)) ? 1 : 0;
    return true;
  }
  return false;
}

}  // namespace zv::radms
