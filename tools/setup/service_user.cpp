// Creating the service user and giving it the installation.
#include "tools/setup/service_user.h"

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/privileges.h"
#include "platform/registry.h"

extern char** environ;

namespace zv::setup {
namespace {

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

bool lookUp(const std::string& user, uid_t& uid, gid_t& gid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  uid = found->pw_uid;
  gid = found->pw_gid;
  return true;
}

bool createUser(const std::string& user, const std::string& home, std::string& error) {
  std::vector<std::string> words = {"useradd", "--system", "--user-group", "--no-create-home",
                                    "--home-dir", home, "--shell", "/usr/sbin/nologin", user};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "useradd", nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    error = std::string("cannot run useradd: ") + std::strerror(rc);
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "useradd could not create the user " + user;
    return false;
  }
  return true;
}

// nftw carries no context: the walk's state for the one walk at a time.
struct Walk {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string programs;
  int changed = 0;
  std::string failure;
};
Walk* g_walk = nullptr;

int giveAway(const char* path, const struct stat* info, int kind, FTW*) {
  Walk& w = *g_walk;
  const std::string name(path);
  if (name == w.programs || name.rfind(w.programs + "/", 0) == 0) return 0;
  if (kind == FTW_NS) return 0;
  if (info->st_uid == w.uid && info->st_gid == w.gid) return 0;
  if (lchown(path, w.uid, w.gid) != 0) {
    if (w.failure.empty()) w.failure = name + ": " + std::strerror(errno);
    return 0;
  }
  ++w.changed;
  return 0;
}

}  // namespace

bool ensureServiceUser(const std::string& home, const std::string& user, ServiceUserReport& report,
                       std::string& error) {
  if (geteuid() != 0) {
    error = "only root gives the installation to a service user";
    return false;
  }
  uid_t uid = 0;
  gid_t gid = 0;
  if (!lookUp(user, uid, gid)) {
    if (!createUser(user, home, error)) return false;
    report.createdUser = true;
    if (!lookUp(user, uid, gid)) {
      error = "the user " + user + " was created but cannot be found";
      return false;
    }
  }
  if (uid == 0) {
    error = "the service user must not be root";
    return false;
  }
  reg::setString(reg::Hive::LocalMachine, kRootKey, zv::privileges::kServiceUserSetting, user);
  Walk walk;
  walk.uid = uid;
  walk.gid = gid;
  walk.programs = home + "/programs";
  g_walk = &walk;
  const int rc = nftw(home.c_str(), giveAway, 32, FTW_PHYS);
  g_walk = nullptr;
  report.changedOwners = walk.changed;
  if (rc != 0 || !walk.failure.empty()) {
    error = "cannot give the installation to " + user + (walk.failure.empty() ? "" : " (" + walk.failure + ")");
    return false;
  }
  // Root's, readable and searchable by the service user, written by root only.
  ::chown(walk.programs.c_str(), 0, 0);
  ::chmod(walk.programs.c_str(), 0755);
  return true;
}

}  // namespace zv::setup
