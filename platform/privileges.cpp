// Leaving root for the installation's user.
#include "platform/privileges.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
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

constexpr int kDeepestHandOver = 16;

// Gives what root owns in one folder (opened without following a link) to
// the user, and goes down into its folders. Each entry is opened as it is
// (a link stays a link) and changed through that descriptor, so nothing
// swapped in meanwhile is changed; a file with a second name may be a link
// to a file elsewhere and is left alone.
void handOverFolder(int folder, uid_t uid, gid_t gid, int depth) {
  int listing = ::dup(folder);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    const int fd = ::openat(folder, entry->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
      if (info.st_uid == 0 && (S_ISDIR(info.st_mode) || info.st_nlink == 1))
        ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW);
      if (S_ISDIR(info.st_mode) && depth < kDeepestHandOver) {
        const int below = ::openat(folder, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) {
          struct stat opened {};
          if (::fstat(below, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev)
            handOverFolder(below, uid, gid, depth + 1);
          ::close(below);
        }
      }
    }
    ::close(fd);
  }
  ::closedir(dir);
}

// Folders the process named with handOverAtDrop.
std::vector<std::string> g_handedOverFolders;

// What the process wrote as root before it bound its ports (its state
// file, the first log lines, registry values, the folders it named) is
// handed over, so the service can go on with it as its user.
void handOverEarlyFiles(uid_t uid, gid_t gid) {
  std::vector<std::string> folders = {zv::home::runDirectory(), zv::home::logDirectory(),
                                      zv::home::registryDirectory()};
  folders.insert(folders.end(), g_handedOverFolders.begin(), g_handedOverFolders.end());
  for (const std::string& folder : folders) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == 0) ::fchown(fd, uid, gid);
    handOverFolder(fd, uid, gid, 0);
    ::close(fd);
  }
}

bool setCapabilities(uint32_t effectiveAndPermitted) {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[2] = {};
  data[0].effective = data[0].permitted = effectiveAndPermitted;
  return ::syscall(SYS_capset, &header, data) == 0;
}

struct Target {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

bool lookUp(const std::string& name, Target& target) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  target.name = found->pw_name;
  target.uid = found->pw_uid;
  target.gid = found->pw_gid;
  return true;
}

bool lookUp(uid_t uid, Target& target) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  target.name = found->pw_name;
  target.uid = found->pw_uid;
  target.gid = found->pw_gid;
  return true;
}

// Called with g_dropLock held, as root.
bool switchTo(const Target& target, bool keepPortBinding, std::string* error) {
  if (target.uid == 0) {
    setError(error, "the service user " + target.name + " is root");
    return false;
  }
  handOverEarlyFiles(target.uid, target.gid);
  if (keepPortBinding && ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) {
    setError(error, std::string("cannot keep the right to bind a port: ") + std::strerror(errno));
    return false;
  }
  // Only the user's own group: no supplementary group of root's stays.
  const gid_t gid = target.gid;
  if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
      ::setresuid(target.uid, target.uid, target.uid) != 0) {
    setError(error, "cannot become " + target.name + ": " + std::strerror(errno));
    return false;
  }
  if (keepPortBinding) {
    ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    if (!setCapabilities(1u << CAP_NET_BIND_SERVICE)) {
      setError(error, std::string("cannot keep the right to bind a port: ") + std::strerror(errno));
      return false;
    }
  }
  if (::setuid(0) == 0 || ::setresgid(0, 0, 0) == 0) {
    setError(error, "root could be taken back after becoming " + target.name);
    return false;
  }
  g_dropped = true;
  return true;
}

}  // namespace

std::string serviceUserName() {
  return zv::reg::getString(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", kServiceUserSetting)
      .value_or("");
}

void handOverAtDrop(const std::string& folder) {
  std::lock_guard<std::mutex> hold(g_dropLock);
  if (!g_dropped.load() && ::geteuid() == 0) g_handedOverFolders.push_back(folder);
}

bool dropToServiceUser(std::string* error) {
  std::lock_guard<std::mutex> hold(g_dropLock);
  if (g_dropped.load()) return true;
  if (::geteuid() != 0) return true;
  const std::string name = serviceUserName();
  if (name.empty()) return true;
  Target target;
  if (!lookUp(name, target)) {
    setError(error, "the service user " + name + " does not exist");
    return false;
  }
  return switchTo(target, false, error);
}

bool becomeInstallationUser(std::string* error, const ToolDrop& how) {
  std::lock_guard<std::mutex> hold(g_dropLock);
  if (g_dropped.load() || ::geteuid() != 0) return true;
  Target target;
  const std::string name = serviceUserName();
  if (!name.empty()) {
    if (!lookUp(name, target)) {
      const std::string text = "the service user " + name + " (" + kServiceUserSetting + ") does not exist";
      if (!how.stayWhenUserMissing) {
        setError(error, text);
        return false;
      }
      setError(error, text + "; going on as root");
      return true;
    }
  } else {
    // An installation given to a user by hand, without the setting.
    struct stat info {};
    if (::stat(zv::home::registryDirectory().c_str(), &info) != 0 || info.st_uid == 0) return true;
    if (!lookUp(info.st_uid, target)) {
      setError(error, "the registry folder belongs to user " + std::to_string(info.st_uid) +
                          ", who has no account on this machine");
      return false;
    }
  }
  return switchTo(target, how.keepPortBinding, error);
}

bool startAsInstallationUser(const char* program, const ToolDrop& how) {
  std::string text;
  const bool goOn = becomeInstallationUser(&text, how);
  if (!text.empty()) std::fprintf(stderr, "%s: %s\n", program, text.c_str());
  return goOn;
}

void endPortBinding() {
  if (g_dropped.load()) setCapabilities(0);
}

bool droppedFromRoot() { return g_dropped.load(); }

}  // namespace zv::privileges
