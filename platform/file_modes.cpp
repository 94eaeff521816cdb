// Owner-only creation of files and folders.
#include "platform/file_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/export.h"
#include "platform/program_copy.h"

namespace zv::path {
namespace {

int openRetrying(const std::string& path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

int flagsForStream(const char* mode, bool& valid) {
  valid = mode != nullptr;
  if (!valid) return 0;
  int flags;
  switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: valid = false; return 0;
  }
  bool update = std::strchr(mode + 1, '+') != nullptr;
  if (std::strchr(mode + 1, 'x') != nullptr) flags |= O_EXCL;
  if (update) return flags | O_RDWR;
  return flags | (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
}

// The process umask as the kernel tells it (read once: the suite sets it
// only through setUmask); -1 when it cannot be told.
std::atomic<int> localMask{-2};

int localKnown() {
  int mask = localMask.load(std::memory_order_relaxed);
  if (mask != -2) return mask;
  mask = -1;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value = 0;
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<int>(value & 0777);
        break;
      }
    std::fclose(status);
  }
  int unread = -2;
  localMask.compare_exchange_strong(unread, mask, std::memory_order_relaxed);
  return localMask.load(std::memory_order_relaxed);
}

void localSet(int mask) { localMask.store(mask, std::memory_order_relaxed); }

// The known umask is one per process although every library links its own
// copy of this runtime: the program's copy keeps it (platform/program_copy.h).
struct UmaskCalls {
  int version;
  int (*known)();
  void (*set)(int mask);
};
constexpr int kUmaskCallsVersion = 1;
const UmaskCalls kLocalUmask{kUmaskCallsVersion, localKnown, localSet};

const UmaskCalls& umaskCalls() {
  static const UmaskCalls* const found = [] {
    auto calls = static_cast<const UmaskCalls*>(zv::program::programCalls("ZvUmaskHub", kUmaskCallsVersion));
    return calls != nullptr ? calls : &kLocalUmask;
  }();
  return *found;
}

// Whether the umask may have taken some of these owner bits, so the mode
// has to be set after creation.
bool umaskTakes(mode_t ownerBits) {
  const int mask = umaskCalls().known();
  return mask < 0 || (static_cast<mode_t>(mask) & ownerBits) != 0;
}

}  // namespace

mode_t setUmask(mode_t mask) {
  const mode_t previous = ::umask(mask);
  umaskCalls().set(static_cast<int>(mask & 0777));
  return previous;
}

int openFile(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  if ((flags & O_CREAT) == 0) return openRetrying(path, flags, 0);
  // Exclusive first, so the file is known to be ours and its mode can be
  // set whatever the umask left of it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = openRetrying(path, flags | O_EXCL, kOwnerFileMode);
    if (fd >= 0) {
      if (umaskTakes(kOwnerFileMode)) (void)::fchmod(fd, kOwnerFileMode);
      return fd;
    }
    if (errno != EEXIST || (flags & O_EXCL) != 0) return -1;
    fd = openRetrying(path, flags & ~O_CREAT, 0);
    if (fd >= 0 || errno != ENOENT) return fd;
    // Removed in between: make it again.
  }
  errno = ENOENT;
  return -1;
}

int openNamelessFile(const std::string& folder) {
  // The name is given through /proc: without it, no nameless file is made.
  static const bool procFolder = ::access("/proc/self/fd", X_OK) == 0;
  if (!procFolder) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const int fd = openRetrying(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, kOwnerFileMode);
  if (fd >= 0 && umaskTakes(kOwnerFileMode)) (void)::fchmod(fd, kOwnerFileMode);
  return fd;
}

int nameFile(int fd, const std::string& path) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

bool namelessUnsupported(int error) {
  // A kernel or file system without O_TMPFILE, or no /proc.
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

FILE* openStream(const std::string& path, const char* mode) {
  bool valid;
  int flags = flagsForStream(mode, valid);
  if (!valid) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = openFile(path, flags);
  if (fd < 0) return nullptr;
  FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    int err = errno;
    ::close(fd);
    errno = err;
  }
  return stream;
}

int makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), kOwnerFolderMode) != 0) return -1;
  // The umask may have taken more than the group's and others' bits.
  if (umaskTakes(kOwnerFolderMode)) (void)::chmod(path.c_str(), kOwnerFolderMode);
  return 0;
}

int makeFolderAt(int folder, const std::string& name) {
  if (::mkdirat(folder, name.c_str(), kOwnerFolderMode) != 0) return -1;
  if (umaskTakes(kOwnerFolderMode)) {
    const int made = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
      (void)::fchmod(made, kOwnerFolderMode);
      ::close(made);
    }
  }
  return 0;
}

}  // namespace zv::path

extern "C" ZV_EXPORT const zv::path::UmaskCalls* ZvUmaskHub() { return &zv::path::kLocalUmask; }
