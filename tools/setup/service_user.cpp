// Creating the service user and giving it the installation.
#include "tools/setup/service_user.h"

#include <dirent.h>
#include <fcntl.h>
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

struct Walk {
  int changed = 0;
  std::string failure;
};

void noteFailure(Walk& walk, const std::string& path) {
  if (walk.failure.empty()) walk.failure = path + ": " + std::strerror(errno);
}

// Gives an entry of a folder (and, for a folder, everything below it) to
// uid:gid. Each entry is opened as it is, a link as the link, and changed
// through that descriptor, so nothing the service user swaps in meanwhile
// is followed; a file with a second name may be a link to a file elsewhere
// and keeps its owner.
void giveEntry(int parent, const char* name, const std::string& path, uid_t uid, gid_t gid, Walk& walk) {
  const int fd = ::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) noteFailure(walk, path);
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    noteFailure(walk, path);
    ::close(fd);
    return;
  }
  const bool alone = S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode) || info.st_nlink == 1;
  if (alone && (info.st_uid != uid || info.st_gid != gid)) {
    if (::fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0)
      ++walk.changed;
    else
      noteFailure(walk, path);
  }
  ::close(fd);
  if (!S_ISDIR(info.st_mode)) return;
  const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return noteFailure(walk, path);
  struct stat opened {};
  DIR* dir = nullptr;
  if (::fstat(folder, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev) {
    const int listing = ::dup(folder);
    dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr && listing >= 0) ::close(listing);
  }
  if (dir == nullptr) {
    noteFailure(walk, path);
    ::close(folder);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    giveEntry(folder, entry->d_name, path + "/" + entry->d_name, uid, gid, walk);
  }
  ::closedir(dir);
  ::close(folder);
}

// Folders the services make on first use below the installation folder,
// which is root's: made now, as the service user's.
constexpr const char* kFoldersMadeLater[] = {"keys", "odbc"};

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
  const int homeFd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (homeFd < 0) {
    error = "cannot open " + home + ": " + std::strerror(errno);
    return false;
  }
  for (const char* name : kFoldersMadeLater) ::mkdirat(homeFd, name, 0700);
  // Root's folders are folders, not links to somewhere else.
  for (const char* name : {"programs", "system"}) {
    struct stat info {};
    if (::fstatat(homeFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode)) {
      ::close(homeFd);
      error = home + "/" + name + " is not a folder (a link?): remove it and run the setup again";
      return false;
    }
  }
  // The installation folder, the program folder and the stand-ins' system
  // folder stay root's, so the service user can neither swap a folder root
  // runs programs or loads libraries from nor read the key of the sealed
  // secrets; everything else is the service user's.
  Walk walk;
  DIR* dir = nullptr;
  if (const int listing = ::dup(homeFd); listing >= 0 && (dir = ::fdopendir(listing)) == nullptr) ::close(listing);
  if (dir == nullptr) {
    ::close(homeFd);
    error = "cannot read " + home + ": " + std::strerror(errno);
    return false;
  }
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "programs") continue;
    const bool rootsOwn = name == "system";
    giveEntry(homeFd, entry->d_name, home + "/" + name, rootsOwn ? 0 : uid, rootsOwn ? 0 : gid, walk);
  }
  ::closedir(dir);
  if (::fchown(homeFd, 0, 0) != 0 || ::fchmod(homeFd, 0755) != 0) noteFailure(walk, home);
  // Root's, readable and searchable by the service user, written by root only.
  if (const int programs = ::openat(homeFd, "programs", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      programs >= 0) {
    if (::fchown(programs, 0, 0) != 0 || ::fchmod(programs, 0755) != 0) noteFailure(walk, home + "/programs");
    ::close(programs);
  }
  ::close(homeFd);
  report.changedOwners = walk.changed;
  if (!walk.failure.empty()) {
    error = "cannot give the installation to " + user + " (" + walk.failure + ")";
    return false;
  }
  return true;
}

}  // namespace zv::setup
