// The host table of remote administration.
#include "common/remote_hosts.h"

#include "common/scrambler.h"
#include "common/settings/tables/remote_host.h"
#include "platform/registry.h"

namespace zv::remote_admin {
namespace {

using zv::reg::Hive;
namespace host = zv::settings::remote_host;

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
  bool written = zv::settings::writeText(host::Address, entry.address, entry.name) &&
                 zv::settings::writeText(host::Credentials, *scrambled, entry.name) &&
                 zv::settings::writeText(host::AuthenticationProtocol, entry.protocol, entry.name);
  if (entry.port != 0) {
    written = written && zv::settings::writeNumber(host::Port, entry.port, entry.name);
  } else {
    zv::settings::erase(host::Port, entry.name);
  }
  return written;
}

std::optional<HostEntry> readHostEntry(std::string_view name) {
  std::string key = hostEntryKey(name);
  if (key.empty() || !zv::reg::keyExists(Hive::CurrentUser, key)) return std::nullopt;
  HostEntry entry;
  entry.name = std::string(name);
  entry.address = zv::settings::rawText(host::Address, entry.name).value_or("");
  entry.port = zv::settings::storedNumber(host::Port, entry.name).value_or(0);
  entry.credentials = clearCredentials(zv::settings::rawText(host::Credentials, entry.name).value_or(""));
  entry.protocol = zv::settings::rawText(host::AuthenticationProtocol, entry.name).value_or("");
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
