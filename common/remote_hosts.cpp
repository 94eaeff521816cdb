// The host table of remote administration.
#include "common/remote_hosts.h"

#include "common/scrambler.h"
#include "platform/registry.h"

namespace zv::remote_admin {
namespace {

using zv::reg::Hive;

constexpr size_t kNameLimit = 255;

}  // namespace

bool isHostEntryName(std::string_view name) {
  if (name.empty() || name.size() > kNameLimit) return false;
  for (char c : name)
    if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

std::string hostEntryKey(std::string_view name) {
  return isHostEntryName(name) ? std::string(kHostsKey) + "\\" + std::string(name) : std::string();
}

bool writeHostEntry(const HostEntry& entry) {
  std::string key = hostEntryKey(entry.name);
  if (key.empty()) return false;
  std::optional<std::string> scrambled = zv::scrambler::encryptPassword(entry.credentials);
  if (!scrambled) return false;
  bool written = zv::reg::setString(Hive::CurrentUser, key, "Address", entry.address) &&
                 zv::reg::setString(Hive::CurrentUser, key, "Credentials", *scrambled) &&
                 zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", entry.protocol);
  if (entry.port != 0) {
    written = written && zv::reg::setDword(Hive::CurrentUser, key, "Port", entry.port);
  } else {
    zv::reg::deleteValue(Hive::CurrentUser, key, "Port");
  }
  return written;
}

std::optional<HostEntry> readHostEntry(std::string_view name) {
  std::string key = hostEntryKey(name);
  if (key.empty() || !zv::reg::keyExists(Hive::CurrentUser, key)) return std::nullopt;
  HostEntry entry;
  entry.name = std::string(name);
  entry.address = zv::reg::getString(Hive::CurrentUser, key, "Address").value_or("");
  entry.port = zv::reg::getDword(Hive::CurrentUser, key, "Port").value_or(0);
  entry.credentials = clearCredentials(zv::reg::getString(Hive::CurrentUser, key, "Credentials").value_or(""));
  entry.protocol = zv::reg::getString(Hive::CurrentUser, key, "Authentication Protocol").value_or("");
  return entry;
}

std::vector<std::string> hostEntryNames() {
  std::vector<std::string> names;
  for (std::string& name : zv::reg::subkeys(Hive::CurrentUser, kHostsKey))
    if (isHostEntryName(name)) names.push_back(std::move(name));
  return names;
}

bool removeHostEntry(std::string_view name) {
  std::string key = hostEntryKey(name);
  return !key.empty() && zv::reg::deleteKey(Hive::CurrentUser, key);
}

std::string clearCredentials(std::string_view stored) { return zv::scrambler::decryptPassword(stored); }

}  // namespace zv::remote_admin
