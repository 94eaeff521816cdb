/*
 * Takes an exclusive flock on a queue file and reads the file through the locked descriptor. The
 * object holds at most one lock, and fd_ is -1 whenever it holds none.
 */
#include "connectors/queue/queue_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zv::queue {

QueueFileLock::~QueueFileLock() { release(); }

void QueueFileLock::release() {
  // Closing the descriptor also gives up the flock.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

QueueFileLock::Result QueueFileLock::acquire(const std::string& path) {
  release();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? Result::Missing : Result::Failed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno and a busy file would then be taken for a
    // failure.
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Result::Busy : Result::Failed;
  }
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    // Replaced (or removed) between the open and the lock.
    ::close(fd);
    return Result::Busy;
  }
  fd_ = fd;
  return Result::Locked;
}

bool QueueFileLock::readAll(std::string& out) const {
  out.clear();
  // Rewinds, so that a second call again gives the whole file.
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    out.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace zv::queue
