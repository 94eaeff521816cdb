// The logon accounts of services and the POSIX users they run as.
#include <pwd.h>

#include <cctype>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/service_state.h"

namespace zv::service {

std::string logonAccount(std::string_view name) {
  if (!isValidServiceName(name)) return {};
  return reg::getString(reg::Hive::LocalMachine, detail::registryKey(name), "ObjectName").value_or("");
}

bool setLogonAccount(std::string_view name, std::string_view account) {
  Definition def;
  if (!lookup(name, def) || def.imagePath.empty()) {
    path::setLastError(ERROR_SERVICE_DOES_NOT_EXIST);
    return false;
  }
  if (!reg::setString(reg::Hive::LocalMachine, detail::registryKey(name), "ObjectName", account)) {
    if (!path::lastError()) path::setLastError(5);
    return false;
  }
  if (currentManager() == Manager::Systemd) return detail::installUnit(def);
  return true;
}

bool logonUser(std::string_view account, std::string& user) {
  size_t cut = account.rfind('\\');
  std::string name(cut == std::string_view::npos ? account : account.substr(cut + 1));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.empty() || name == "localsystem" || name == "system" || name == "root") return false;
  char buffer[16384];
  struct passwd entry, *found = nullptr;
  if (getpwnam_r(name.c_str(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return false;
  user = name;
  return true;
}

}  // namespace zv::service
