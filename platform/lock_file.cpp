// Lock files: made locked and linked into place, the holder's own release,
// the take-over and the removal of a dead holder's file.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace zv::lockfile {
namespace {

using namespace std::chrono_literals;

// A file met on a file system without hard links may be this young and
// still be waiting for its creator's lock.
constexpr std::chrono::nanoseconds kUnlinkedFreshness = 1s;

int lockNow(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do fd = ::open(path, flags, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// True when `path` names the file open on `fd`.
bool sameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool isYounger(int fd, std::chrono::nanoseconds limit) {
  if (limit <= std::chrono::nanoseconds::zero()) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int64_t age = (static_cast<int64_t>(now.tv_sec) - info.st_mtim.tv_sec) * 1000000000 +
                (static_cast<int64_t>(now.tv_nsec) - info.st_mtim.tv_nsec);
  // A file from the future (a clock step) is not taken for a new one.
  return age >= 0 && age < limit.count();
}

Removal goneOrFailed(int err) {
  if (err == ENOENT || err == ENOTDIR) return Removal::Gone;
  errno = err;
  return Removal::Failed;
}

// Closes without losing the errno a result was given with.
void closeKeepingErrno(int fd) {
  int saved = errno;
  ::close(fd);
  errno = saved;
}

std::string privateName(const std::string& path) {
  unsigned long long nonce = 0;
  if (::getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) nonce = static_cast<unsigned long long>(::getpid());
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%d.%016llx.lck", static_cast<int>(::getpid()), nonce);
  return path + suffix;
}

bool linksUnsupported(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EXDEV || err == EMLINK; }

// Exclusive creation, then the lock: for file systems without hard links.
int createUnlinked(const std::string& path, mode_t mode) {
  int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // Only a remover probing the new file can hold its lock now, and it lets
  // go at once.
  for (int tries = 0; lockNow(fd) != 0; ++tries) {
    if (errno != EWOULDBLOCK || tries > 2000) break;  // no lock support: the file alone guards
    ::usleep(500);
  }
  // That remover may have taken the file for a dead holder's and deleted it
  // before it was locked; a file no longer at the path guards nothing.
  if (!sameFile(fd, path)) {
    ::close(fd);
    errno = EEXIST;
    return -1;
  }
  return fd;
}

// The file made without a name (O_TMPFILE), locked, then linked into
// place: no second name is made and removed, and a maker killed half way
// leaves nothing behind. -1 with errno: EEXIST when the name is taken;
// anything else when the file system or the kernel cannot do it this way.
int createNameless(const std::string& path, mode_t mode) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = openRetrying(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  lockNow(fd);  // nobody else can reach the file yet
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
  closeKeepingErrno(fd);
  return -1;
}

// create(); linked tells whether the file system links files (and so
// whether a file met at the name was locked from its first moment).
int createFile(const std::string& path, mode_t mode, bool& linked) {
  linked = true;
  const int nameless = createNameless(path, mode);
  if (nameless >= 0 || errno == EEXIST) return nameless;
  const std::string temporary = privateName(path);
  int fd = openRetrying(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    // A name at the length limit has no room for the private suffix.
    if (errno != ENAMETOOLONG) return -1;
    linked = false;
    return createUnlinked(path, mode);
  }
  lockNow(fd);  // nobody else knows the private name yet
  const int rc = ::link(temporary.c_str(), path.c_str());
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (rc == 0) return fd;
  ::close(fd);
  if (!linksUnsupported(linkError)) {
    errno = linkError;
    return -1;
  }
  linked = false;
  return createUnlinked(path, mode);
}

}  // namespace

int create(const std::string& path, mode_t mode) {
  bool linked = true;
  return createFile(path, mode, linked);
}

Take take(const std::string& path, mode_t mode, int& fd) {
  fd = -1;
  // Each round either makes the file or meets one; a file met may vanish or
  // be replaced meanwhile, which only costs another round.
  for (int round = 0; round < 100; ++round) {
    bool linked = true;
    const int made = createFile(path, mode, linked);
    if (made >= 0) {
      fd = made;
      return Take::Taken;
    }
    if (errno != EEXIST) return Take::Failed;
    const int existing = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (existing < 0) {
      if (errno == ENOENT) continue;  // released meanwhile
      return Take::Failed;
    }
    if (lockNow(existing) != 0) {
      // Busy: a live holder. No lock support at all: nobody can tell.
      ::close(existing);
      errno = EBUSY;
      return Take::Held;
    }
    if (!sameFile(existing, path)) {
      ::close(existing);
      continue;
    }
    if (!linked && isYounger(existing, kUnlinkedFreshness)) {
      ::close(existing);
      errno = EBUSY;
      return Take::Held;
    }
    // The lock of a file still at the name: its holder is gone, and the
    // lock now held is what makes the caller the holder.
    fd = existing;
    return Take::TookOver;
  }
  errno = EBUSY;
  return Take::Held;
}

Removal removeHeld(int fd, const std::string& path) {
  if (!sameFile(fd, path)) return Removal::Gone;
  if (::unlink(path.c_str()) == 0) return Removal::Removed;
  return goneOrFailed(errno);
}

Removal release(int fd, const std::string& path) {
  Removal result = removeHeld(fd, path);
  closeKeepingErrno(fd);
  return result;
}

Removal removeStale(const std::string& path, std::chrono::nanoseconds keepYoungerThan) {
  int fd = openRetrying(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return goneOrFailed(errno);
  Removal result;
  // Where the file system has no advisory locks the lock cannot tell, and
  // the file alone guards: an old one is taken for stale.
  if (lockNow(fd) != 0 && errno == EWOULDBLOCK)
    result = Removal::Live;
  else if (!sameFile(fd, path))
    result = Removal::Gone;  // deleted or replaced meanwhile: the file we met is no more
  else if (isYounger(fd, keepYoungerThan))
    result = Removal::Live;
  else if (::unlink(path.c_str()) == 0)
    result = Removal::Removed;
  else
    result = goneOrFailed(errno);
  // Closed only now: while this descriptor holds the lock nobody else takes
  // the file for stale, so the file unlinked is the one that was checked.
  closeKeepingErrno(fd);
  return result;
}

}  // namespace zv::lockfile
