// Opening what a privileged process loads or runs, a folder at a time.
#include "platform/trusted_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <climits>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "platform/privileges.h"

namespace zv::trusted {
namespace {

using zv::net::FileDescriptor;

constexpr int kLinkLimit = 40;

std::string ownerText(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "user " + std::to_string(uid);
}

void split(std::string_view path, std::deque<std::string>& into, bool front) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  if (front)
    into.insert(into.begin(), parts.begin(), parts.end());
  else
    into.insert(into.end(), parts.begin(), parts.end());
}

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

FileId idOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

struct Walk {
  std::vector<FileDescriptor> folders;  // "/" first, then each folder below it
  std::vector<std::string> names;       // the names of folders[1..]
  std::vector<bool> shared;             // each folder's: others may add entries (sticky)
  std::vector<FileId> ids;              // each folder's as it was checked

  std::string below(const std::string& name) const {
    std::string text;
    for (const std::string& n : names) text += "/" + n;
    return text + "/" + name;
  }
  std::string here() const {
    std::string text;
    for (const std::string& n : names) text += "/" + n;
    return text.empty() ? std::string("/") : text;
  }
  bool restart() {
    folders.clear();
    names.clear();
    shared.clear();
    ids.clear();
    FileDescriptor rootFolder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder) return false;
    folders.push_back(std::move(rootFolder));
    shared.push_back(false);
    ids.push_back({});
    return true;
  }
};

Opened refused(std::string text) {
  Opened result;
  result.error = 5;
  result.refusal = std::move(text);
  return result;
}

Opened missing(uint32_t error) {
  Opened result;
  result.error = error;
  return result;
}

bool writableByOthers(const struct stat& info) { return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool sameFile(int fd, const struct stat& seen) {
  struct stat opened {};
  return ::fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev && opened.st_ino == seen.st_ino;
}

// The folders of the last walk that ended at a file without a link on its
// way, kept for the next file of the same folder (a program loads its
// libraries from one folder). That file's walk looks at each name of the
// way again (fstatat in the kept folder above it): the same folder, owner
// and modes that pass, or the whole walk is made again. The kept
// descriptors are never handed out.
struct KeptWalk {
  std::string folder;  // as the caller named it
  Walk walk;
  uid_t user = 0;
  bool dropped = false;
};
std::mutex keptGuard;
KeptWalk kept;

void forgetKept() {
  // A descriptor that is no longer the folder it was (closed behind the
  // cache's back and its number taken again) is not closed here.
  for (size_t n = 0; n < kept.walk.folders.size(); ++n) {
    struct stat now {};
    const bool same = n == 0 || (::fstat(kept.walk.folders[n].get(), &now) == 0 && idOf(now) == kept.walk.ids[n]);
    if (!same) kept.walk.folders[n].release();
  }
  kept = KeptWalk{};
}

// The kept walk, when it leads to folder and every name of it still passes.
bool keptStillPasses(const std::string& folder) {
  if (kept.walk.folders.empty() || kept.folder != folder || kept.user != ::geteuid() ||
      kept.dropped != zv::privileges::droppedFromRoot())
    return false;
  struct stat info {};
  if (::fstat(kept.walk.folders[0].get(), &info) != 0 || !trustedOwner(info.st_uid) || writableByOthers(info))
    return false;
  for (size_t n = 1; n < kept.walk.folders.size(); ++n) {
    if (::fstatat(kept.walk.folders[n - 1].get(), kept.walk.names[n - 1].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || idOf(info) != kept.walk.ids[n] || !trustedOwner(info.st_uid) ||
        (writableByOthers(info) && (info.st_mode & S_ISVTX) == 0))
      return false;
  }
  return true;
}

}  // namespace

bool trustedOwner(uid_t owner) {
  // A process that left root keeps to root's files: what its own user may
  // change is what the rule keeps out.
  const uid_t self = ::geteuid();
  return owner == 0 || (self != 0 && !zv::privileges::droppedFromRoot() && owner == self);
}

bool checksCode() { return ::geteuid() == 0 || zv::privileges::droppedFromRoot(); }

namespace {

// The last step of a walk: name in the walk's last folder, a regular file
// that passes. shown is its full name for the refusals.
Opened openLastFile(const Walk& walk, const std::string& name, const std::string& shown, const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return refused(shown + " is not a regular file");
  if (!trustedOwner(info.st_uid)) return refused(shown + " belongs to " + ownerText(info.st_uid) + ", not to root");
  if (writableByOthers(info)) return refused(shown + " may be written by others");
  FileDescriptor file(::openat(walk.folders.back().get(), name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file || !sameFile(file.get(), info)) return refused(shown + " cannot be opened");
  Opened result;
  result.fd = std::move(file);
  result.path = shown;
  return result;
}

Opened walkOpen(std::string_view path, Kind kind, const std::string& keepAs);

}  // namespace

Opened open(std::string_view path, Kind kind) {
  if (path.empty() || path[0] != '/') return refused(std::string(path) + " is not a full path");
  const size_t slash = path.rfind('/');
  const std::string folder(path.substr(0, slash));
  const std::string name(path.substr(slash + 1));
  const bool plainName = kind == Kind::File && !name.empty() && name != "." && name != ".." && !folder.empty();
  if (plainName) {
    std::lock_guard<std::mutex> lock(keptGuard);
    if (keptStillPasses(folder)) {
      const std::string shown = kept.walk.below(name);
      FileDescriptor entry(
          ::openat(kept.walk.folders.back().get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
      struct stat info {};
      if (!entry && errno == ENOENT) return missing(2);
      // A link or a folder takes the whole walk.
      if (entry && ::fstat(entry.get(), &info) == 0 && !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode))
        return openLastFile(kept.walk, name, shown, info);
    } else if (!kept.walk.folders.empty()) {
      forgetKept();
    }
  }
  return walkOpen(path, kind, plainName ? folder : std::string());
}

namespace {

// The walk from "/"; keepAs, when set, names the folder under which a walk
// that ends at a file without a link on its way is kept.
Opened walkOpen(std::string_view path, Kind kind, const std::string& keepAs) {
  std::deque<std::string> pending;
  split(path, pending, false);
  Walk walk;
  if (!walk.restart()) return refused("/ cannot be opened");
  struct stat rootInfo {};
  if (::fstat(walk.folders.back().get(), &rootInfo) != 0 || !trustedOwner(rootInfo.st_uid) ||
      writableByOthers(rootInfo))
    return refused("/ may be written by others");
  if (pending.empty()) return refused("/ is not a file");
  int links = 0;
  bool straight = true;  // no link and no ".." on the way
  while (!pending.empty()) {
    const std::string name = pending.front();
    pending.pop_front();
    if (name == "..") {
      straight = false;
      if (walk.folders.size() > 1) {
        walk.folders.pop_back();
        walk.names.pop_back();
        walk.shared.pop_back();
        walk.ids.pop_back();
      }
      continue;
    }
    const bool last = pending.empty();
    const std::string shown = walk.below(name);
    FileDescriptor entry(::openat(walk.folders.back().get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry) {
      if (errno == ENOENT) return missing(last ? 2 : 3);
      if (errno == ENOTDIR) return missing(3);
      return refused(shown + " cannot be opened: " + zv::path::errorText(zv::path::win32Error(errno)));
    }
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) return refused(shown + " cannot be looked at");
    if (S_ISLNK(info.st_mode)) {
      // Only a trusted owner could have put the link into this folder; in
      // a sticky one, only its own owner could have.
      if (walk.shared.back() && !trustedOwner(info.st_uid))
        return refused(shown + " is a link of " + ownerText(info.st_uid) + "'s");
      straight = false;
      if (++links > kLinkLimit) return refused(shown + " leads through too many links");
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(entry.get(), "", target, sizeof target - 1);
      if (length <= 0) return refused(shown + " is a link that cannot be read");
      const std::string_view leadsTo(target, static_cast<size_t>(length));
      if (leadsTo.front() == '/' && !walk.restart()) return refused("/ cannot be opened");
      split(leadsTo, pending, true);
      continue;
    }
    if (!trustedOwner(info.st_uid))
      return refused(shown + " belongs to " + ownerText(info.st_uid) + ", not to root");
    if (S_ISDIR(info.st_mode)) {
      // In a sticky folder nobody else may rename or remove what root owns,
      // which the next step checks; nothing is taken from such a folder
      // as the folder asked for.
      if (writableByOthers(info) && (last || (info.st_mode & S_ISVTX) == 0))
        return refused(shown + " may be written by others");
      if (last) {
        if (kind != Kind::Folder) return refused(shown + " is a folder, not a file");
        FileDescriptor folder(
            ::openat(walk.folders.back().get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder || !sameFile(folder.get(), info)) return refused(shown + " cannot be opened");
        Opened result;
        result.fd = std::move(folder);
        result.path = shown;
        return result;
      }
      walk.folders.push_back(std::move(entry));
      walk.names.push_back(name);
      walk.shared.push_back(writableByOthers(info));
      walk.ids.push_back(idOf(info));
      continue;
    }
    if (!last) return missing(3);
    if (kind != Kind::File) return refused(shown + " is not a regular file");
    Opened result = openLastFile(walk, name, shown, info);
    if (result && straight && !keepAs.empty()) {
      std::lock_guard<std::mutex> lock(keptGuard);
      if (!kept.walk.folders.empty()) forgetKept();
      kept.folder = keepAs;
      kept.walk = std::move(walk);
      kept.user = ::geteuid();
      kept.dropped = zv::privileges::droppedFromRoot();
    }
    return result;
  }
  // The path ended in ".." or a link to a folder above.
  if (kind != Kind::Folder) return refused(std::string(path) + " is a folder, not a file");
  FileDescriptor folder(::openat(walk.folders.back().get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return refused(walk.here() + " cannot be opened");
  Opened result;
  result.fd = std::move(folder);
  result.path = walk.here();
  return result;
}

}  // namespace

Opened openProgram(std::string_view nameOrPath) {
  std::string name(nameOrPath);
  if (name.empty()) return missing(2);
  if (name.find('/') != std::string::npos) {
    if (name[0] != '/') {
      char here[PATH_MAX];
      if (::getcwd(here, sizeof here) == nullptr) return refused(name + " is not a full path");
      name = std::string(here) + "/" + name;
    }
    return open(name);
  }
  const char* variable = ::getenv("PATH");
  const std::string search = variable && *variable ? variable : "/usr/local/bin:/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= search.size()) {
    size_t end = search.find(':', begin);
    if (end == std::string::npos) end = search.size();
    const std::string folder = search.substr(begin, end - begin);
    begin = end + 1;
    // An empty or relative entry would take the current folder's files.
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(candidate.c_str(), X_OK) != 0)
      continue;
    return open(candidate);
  }
  return missing(2);
}

}  // namespace zv::trusted
