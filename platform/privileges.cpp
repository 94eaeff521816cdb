// Leaving root for the installation's service user.
#include "platform/privileges.h"

#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/home.h"
#include "platform/registry.h"

namespace zv::privileges {
namespace {

std::atomic<bool> g_dropped{false};
std::mutex g_dropLock;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

uid_t g_uid = 0;
gid_t g_gid = 0;

int giveToServiceUser(const char* path, const struct stat* info, int kind, FTW*) {
  if (kind != FTW_NS && info->st_uid == 0) ::lchown(path, g_uid, g_gid);
  return 0;
}

// What the process wrote as root before it bound its ports (its state
// file, the first log lines, registry values) is handed over, so the
// service can go on with it as its user.
void handOverEarlyFiles(uid_t uid, gid_t gid) {
  g_uid = uid;
  g_gid = gid;
  for (const std::string& folder :
       {zv::home::runDirectory(), zv::home::logDirectory(), zv::home::registryDirectory()})
    ::nftw(folder.c_str(), giveToServiceUser, 16, FTW_PHYS);
}

}  // namespace

std::string serviceUserName() {
  return zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", kServiceUserSetting)
      .value_or("");
}

bool dropToServiceUser(std::string* error) {
  std::lock_guard<std::mutex> hold(g_dropLock);
  if (g_dropped.load()) return true;
  if (::geteuid() != 0) return true;
  const std::string name = serviceUserName();
  if (name.empty()) return true;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    setError(error, "the service user " + name + " does not exist");
    return false;
  }
  if (found->pw_uid == 0) {
    setError(error, "the service user " + name + " is root");
    return false;
  }
  const uid_t uid = found->pw_uid;
  const gid_t gid = found->pw_gid;
  handOverEarlyFiles(uid, gid);
  // Only the user's own group: no supplementary group of root's stays.
  if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
    setError(error, "cannot become " + name + ": " + std::strerror(errno));
    return false;
  }
  if (::setuid(0) == 0) {
    setError(error, "root could be taken back after becoming " + name);
    return false;
  }
  g_dropped = true;
  return true;
}

bool droppedFromRoot() { return g_dropped.load(); }

}  // namespace zv::privileges
