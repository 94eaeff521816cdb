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

struct Walk {
  std::vector<FileDescriptor> folders;  // "/" first, then each folder below it
  std::vector<std::string> names;       // the names of folders[1..]
  std::vector<bool> shared;             // each folder's: others may add entries (sticky)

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
    FileDescriptor rootFolder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder) return false;
    folders.push_back(std::move(rootFolder));
    shared.push_back(false);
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

}  // namespace

bool trustedOwner(uid_t owner) {
  // A process that left root keeps to root's files: what its own user may
  // change is what the rule keeps out.
  const uid_t self = ::geteuid();
  return owner == 0 || (self != 0 && !zv::privileges::droppedFromRoot() && owner == self);
}

bool checksCode() { return ::geteuid() == 0 || zv::privileges::droppedFromRoot(); }

Opened open(std::string_view path, Kind kind) {
  if (path.empty() || path[0] != '/') return refused(std::string(path) + " is not a full path");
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
  while (!pending.empty()) {
    const std::string name = pending.front();
    pending.pop_front();
    if (name == "..") {
      if (walk.folders.size() > 1) {
        walk.folders.pop_back();
        walk.names.pop_back();
        walk.shared.pop_back();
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
      continue;
    }
    if (!last) return missing(3);
    if (kind != Kind::File || !S_ISREG(info.st_mode)) return refused(shown + " is not a regular file");
    if (writableByOthers(info)) return refused(shown + " may be written by others");
    FileDescriptor file(::openat(walk.folders.back().get(), name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file || !sameFile(file.get(), info)) return refused(shown + " cannot be opened");
    Opened result;
    result.fd = std::move(file);
    result.path = shown;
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
