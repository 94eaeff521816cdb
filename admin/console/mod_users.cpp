// The accounts of this machine for the user import dialogs.
#include "admin/console/mod_users.h"

#include <grp.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "admin/console/mod_registry.h"
#include "common/settings/tables/root.h"
#include "platform/console/ui.h"

namespace zv::console::modUsers {
namespace {

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kBadNetPath = 53;
constexpr uint32_t kGroupNotFound = 2220;

struct UidRange {
  uint64_t first = 1000, last = 60000;
};

UidRange loginDefsRange() {
  UidRange range;
  const char* named = std::getenv("ZELVANE_LOGIN_DEFS");
  std::ifstream in(named && *named ? named : "/etc/login.defs");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value) || key.empty() || key[0] == '#') continue;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(value.c_str(), &end, 0);
    if (errno != 0 || end == value.c_str() || *end != '\0') continue;
    if (key == "UID_MIN") range.first = n;
    if (key == "UID_MAX") range.last = n;
  }
  return range;
}

// "\\name" -> "name".
std::string bareName(const std::string& server) {
  return server.rfind("\\\\", 0) == 0 ? server.substr(2) : server;
}

bool isThisMachine(const std::string& name) {
  if (strcasecmp(name.c_str(), "localhost") == 0) return true;
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  return strcasecmp(name.c_str(), host) == 0;
}

// One pass over the source: the passwd-format file ZELVANE_PASSWD names, or
// the database.
uint32_t forEachAccount(const std::function<void(const passwd&)>& take) {
  const char* named = std::getenv("ZELVANE_PASSWD");
  if (named && *named) {
    FILE* file = std::fopen(named, "re");
    if (!file) return kFileNotFound;
    while (const passwd* entry = fgetpwent(file)) take(*entry);
    std::fclose(file);
    return 0;
  }
  setpwent();
  while (const passwd* entry = getpwent()) take(*entry);
  endpwent();
  return 0;
}

}  // namespace

int32_t UserImportSource() {
  const settings::Setting& source = settings::root::UserImportSource;
  return ModRegistry(ShowMessage()).getDWORDValue(kRootKey, std::string(source.name), 0, "");
}

uint32_t LocalAccounts(std::vector<std::string>& names, const std::string& group) {
  const UidRange range = loginDefsRange();
  std::vector<std::string> members;
  gid_t groupId = 0;
  if (!group.empty()) {
    const struct group* found = getgrnam(group.c_str());
    if (!found) return kGroupNotFound;
    groupId = found->gr_gid;
    for (char** m = found->gr_mem; m && *m; ++m) members.emplace_back(*m);
  }
  return forEachAccount([&](const passwd& entry) {
    if (entry.pw_uid < range.first || entry.pw_uid > range.last || !entry.pw_name) return;
    const std::string name = entry.pw_name;
    if (!group.empty() && entry.pw_gid != groupId && std::find(members.begin(), members.end(), name) == members.end())
      return;
    names.push_back(name);
  });
}

std::vector<std::string> GetDomainUsers(Ui& ui, const std::string& server, const std::string& group) {
  if (UserImportSource() == 0) return GetDomainUsersADSI(ui, server);
  return GetDomainUsersNetAPI(ui, server, group);
}

std::vector<std::string> GetDomainUsersADSI(Ui& ui, const std::string& server) {
  const std::string name = bareName(server);
  std::vector<std::string> all, names;
  // A failed binding or listing passes over to what was gathered.
  if (isThisMachine(name)) LocalAccounts(all);
  for (const auto& account : all)
    if (account != "Administrator" && account != "Admin") names.push_back(account);
  if (names.empty())
    ui.MsgBox("Could not retrieve user list for domain " + name, MsgButtons::Ok, MsgIcon::Information, "Warning");
  return names;
}

std::vector<std::string> GetDomainUsersNetAPI(Ui& ui, const std::string& server, const std::string& group) {
  std::vector<std::string> names;
  const uint32_t code = isThisMachine(bareName(server)) ? LocalAccounts(names, group) : kBadNetPath;
  if (code != 0)
    ui.MsgBox("Error:" + std::to_string(code) + ": Could not retrieve users from domain " + server, MsgButtons::Ok,
              MsgIcon::Warning, "Error");
  return names;
}

}  // namespace zv::console::modUsers
