// Lock files: exclusive creation with the holder's flock, the holder's own
// release (delete, then close) and the removal of a dead holder's file.
#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace zv::lockfile {
namespace {

int lockNow(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  return rc;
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

}  // namespace

int create(const std::string& path, mode_t mode) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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
