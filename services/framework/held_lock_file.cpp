// Lock files held by a live holder: made locked, taken over from the dead.
#include "services/framework/held_lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int lockNow(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
}

bool sameFile(int fd, const std::string& path) {
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::string privateName(const std::string& path) {
  unsigned long long nonce = 0;
  if (::getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) nonce = static_cast<unsigned long long>(::getpid());
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%d.%016llx.lck", static_cast<int>(::getpid()), nonce);
  return path + suffix;
}

// Puts a locked file at path. -1 with errno (EEXIST when one is there).
int createLocked(const std::string& path) {
  const std::string temporary = privateName(path);
  int fd;
  do fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  lockNow(fd);  // nobody else knows the private name yet
  int rc = ::link(temporary.c_str(), path.c_str());
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (rc == 0) return fd;
  ::close(fd);
  if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP && linkError != EXDEV) {
    errno = linkError;
    return -1;
  }
  // A file system without hard links: exclusive creation, then the lock.
  do fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd >= 0) lockNow(fd);
  return fd;
}

}  // namespace

LockFileResult TakeLockFile(const std::string& path, int& fd, bool* tookOver) {
  fd = -1;
  if (tookOver) *tookOver = false;
  // Each round either makes the file or meets one; a file met may vanish or
  // be replaced meanwhile, which only costs another round.
  for (int round = 0; round < 100; ++round) {
    const int made = createLocked(path);
    if (made >= 0) {
      fd = made;
      return LockFileResult::Taken;
    }
    if (errno != EEXIST) return LockFileResult::Failed;

    int existing;
    do existing = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    while (existing < 0 && errno == EINTR);
    if (existing < 0) {
      if (errno == ENOENT) continue;  // released meanwhile
      return LockFileResult::Failed;
    }
    if (lockNow(existing) != 0) {
      ::close(existing);
      if (errno == EWOULDBLOCK) {
        errno = EBUSY;
        return LockFileResult::Held;
      }
      return LockFileResult::Failed;
    }
    // The lock of a file still at the name: its holder is gone, and the
    // lock now held is what makes the caller the holder.
    if (sameFile(existing, path)) {
      fd = existing;
      if (tookOver) *tookOver = true;
      return LockFileResult::Taken;
    }
    ::close(existing);
  }
  errno = EBUSY;
  return LockFileResult::Held;
}

int ReleaseLockFile(const std::string& path, int fd) {
  int result = 2;
  if (fd >= 0 && sameFile(fd, path)) {
    if (::unlink(path.c_str()) == 0)
      result = 1;
    else
      result = errno == ENOENT ? 2 : 0;
  }
  const int savedErrno = errno;
  if (fd >= 0) ::close(fd);
  errno = savedErrno;
  return result;
}

int RemoveDeadLockFile(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? 2 : 0;
  if (lockNow(fd) != 0) {
    ::close(fd);
    return 0;
  }
  return ReleaseLockFile(path, fd);
}
