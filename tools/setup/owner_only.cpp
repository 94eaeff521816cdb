// Walking the installation with descriptors relative to their folder, so no
// path is resolved twice and no link is followed.
#include "tools/setup/owner_only.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv::setup {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kFolderMode = 0700;
constexpr const char* kPrivateEntries[] = {"registry", "config", "data", "queues", "logs",
                                           "certs", "attachments", "scratch", "quarantine", "bayes",
                                           "initial-login.txt"};

// Must be called while errno still holds the failed call's error. Later failures are counted, but
// only the first keeps its text.
void noteFailure(ModeReport& report, const std::string& path) {
  ++report.failed;
  if (report.firstFailure.empty()) report.firstFailure = path + ": " + strerror(errno);
}

// The mask 07777 includes the setuid, setgid and sticky bits, so a file at 04600 is also reset. A
// mode that already matches needs no call.
bool tighten(int fd, const struct stat& st, mode_t wanted) { return (st.st_mode & 07777) == wanted || fchmod(fd, wanted) == 0; }

void walk(int parent, const char* name, const std::string& path, ModeReport& report);

// Calls walk for each entry, which calls back here for folders. Each level of nesting holds two
// descriptors open until its subtree is done.
void walkFolder(int folder, const std::string& path, ModeReport& report) {
  // closedir closes the descriptor that fdopendir took over, so it gets a duplicate; folder stays
  // open for the lookups below and is closed by the caller.
  int listing = dup(folder);
  if (listing < 0) return noteFailure(report, path);
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return noteFailure(report, path);
  }
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    walk(folder, entry->d_name, path + "/" + entry->d_name, report);
  }
  closedir(dir);
}

void walk(int parent, const char* name, const std::string& path, ModeReport& report) {
  struct stat st;
  if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A missing entry is no failure: not every installation has all the folders, and files may
    // vanish during the walk.
    if (errno != ENOENT) noteFailure(report, path);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    // A folder the owner cannot read yet is opened after its mode is fixed.
    if ((st.st_mode & 0700) != 0700 && fchmodat(parent, name, kFolderMode, 0) == 0) {
      // A folder at 0500 is counted here; once opened it shows 0700, so the later test does not
      // count it again.
      ++report.changed;
      st.st_mode = (st.st_mode & ~07777) | kFolderMode;
    }
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return noteFailure(report, path);
    struct stat opened;
    // The name could have come to mean another folder between the lookup and the open; device and
    // inode prove it is the same one. close may change errno, so it is set afterwards for the
    // report.
    if (fstat(fd, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) {
      close(fd);
      errno = EAGAIN;
      return noteFailure(report, path);
    }
    if ((opened.st_mode & 07777) != kFolderMode) {
      if (tighten(fd, opened, kFolderMode))
        ++report.changed;
      else
        noteFailure(report, path);
    }
    walkFolder(fd, path, report);
    close(fd);
    return;
  }
  // Links, sockets, pipes and devices are left alone, and a file already at 0600 is not even
  // opened.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 07777) == kFileMode) return;
  // Opened without following a link and without blocking; a file the owner
  // cannot even read is changed by name (it was just seen not to be a link).
  int fd = openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES && fchmodat(parent, name, kFileMode, 0) == 0) {
      ++report.changed;
      return;
    }
    return noteFailure(report, path);
  }
  struct stat opened;
  if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
    if (tighten(fd, opened, kFileMode))
      ++report.changed;
    else
      noteFailure(report, path);
  }
  close(fd);
}

}  // namespace

ModeReport makeOwnerOnly(const std::string& home) {
  ModeReport report;
  // Unlike the entries below it, the installation folder may itself be reached through a link. Its
  // own mode is not changed.
  int root = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    noteFailure(report, home);
    return report;
  }
  for (const char* entry : kPrivateEntries) walk(root, entry, home + "/" + entry, report);
  close(root);
  return report;
}

}  // namespace zv::setup
