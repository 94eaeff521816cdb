// Option files and the profile reader.
#include "store/files/sys_options.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "common/tokens.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/store_settings.h"

namespace zv::store {
namespace {

constexpr size_t kValueLimit = 1023;

std::string trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

void copyOut(std::span<char> out, const std::string& text) {
  size_t length = std::min({text.size(), kValueLimit, out.size() - 1});
  memcpy(out.data(), text.data(), length);
  out[length] = '\0';
}

std::string token(const char* text, int n) {
  std::string buffer(strlen(text) + 1, '\0');
  if (!GetToken(text, "/", n, buffer)) return {};
  return buffer.c_str();
}

}  // namespace

bool ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                       std::string& value) {
  value.clear();
  std::string data;
  if (!zv::path::readFile(path, data)) return false;
  bool inSection = false;
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = trim(data.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      inSection = close != std::string::npos && strcasecmp(trim(line.substr(1, close - 1)).c_str(), section.c_str()) == 0;
      continue;
    }
    if (!inSection) continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    if (strcasecmp(trim(line.substr(0, equals)).c_str(), key.c_str()) != 0) continue;
    value = trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return true;
  }
  return false;
}

int GetSysFileValue(const char* path, const char* optionName, std::span<char> value) {
  if (value.empty()) return 0;
  value[0] = '\0';
  if (!path || !optionName) return 0;
  std::string text;
  ReadProfileString(path, "General", optionName, text);
  copyOut(value, text);
  return value[0] ? 1 : 0;
}

int ReadSysOption(int scope, const char* query, const char* optionName, std::span<char> value) {
  if (value.empty()) return 0;
  value[0] = '\0';
  if (!query || !optionName) return 0;
  std::string configuration = ConfigurationDirectory();
  std::string path;
  if (scope == 1) {
    if (!zv::names::isValidComponent(query)) return 0;
    path = configuration + "\\POSTOFFICES\\" + query + "\\POSTOFFICE.SYS";
  } else if (scope == 2) {
    std::string postoffice = token(query, 1);
    std::string mailbox = token(query, 2);
    if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(mailbox)) return 0;
    path = configuration + "\\POSTOFFICES\\" + postoffice + "\\MAILBOXES\\" + mailbox + ".SYS";
  } else {
    if (!zv::names::isValidComponent(query)) return 0;
    path = configuration + "\\" + query + ".SYS";
  }
  return GetSysFileValue(zv::path::toNative(path).c_str(), optionName, value);
}

}  // namespace zv::store
