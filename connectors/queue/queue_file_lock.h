// An advisory lock on the file a path names, for queue files that are
// replaced by renaming a new file over them. The lock belongs to one inode:
// after taking it the holder checks that the path still names that inode,
// so whoever waited for a file that was replaced meanwhile knows it holds a
// stale one.
#pragma once

#include <string>

namespace zv::queue {

class QueueFileLock {
 public:
  enum class Result { Locked, Missing, Busy, Failed };

  QueueFileLock() = default;
  ~QueueFileLock();
  QueueFileLock(const QueueFileLock&) = delete;
  QueueFileLock& operator=(const QueueFileLock&) = delete;

  // One attempt, never waiting: Busy when another holder has the file or it
  // was replaced while it was being locked.
  Result acquire(const std::string& path);
  // The whole file as read through the locked descriptor.
  bool readAll(std::string& out) const;
  void release();

 private:
  int fd_ = -1;
};

}  // namespace zv::queue
