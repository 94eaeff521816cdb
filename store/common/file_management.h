// FileManagement: the store's file-system operations (path checks and
// splitting, directory creation with missing ancestors, whole-file reads and
// writes, deleting, moving and copying files and trees) and a process-wide
// table of per-path mutexes that FileLock objects hold.
//
// Every failure is an Exception naming "common\FileManagement". Paths may
// use "\" or "/"; on disk each component is matched without regard to case.
// Files are written whole through a temporary file, so a failed write never
// leaves a cut file behind. Symbolic links are never followed into other
// trees: a delete removes the link itself and a copy skips links to folders.
#pragma once

#include <cstdint>
#include <string>

#include "store/common/array.h"
#include "store/common/file_mutex.h"
#include "store/common/ref_counted.h"

namespace zv::store {

// Holds one path's mutex from construction to destruction (recursive: a
// thread may hold several locks on one path).
class FileLock {
 public:
  FileLock(std::string path, RefPtr<FileMutex> fileMutex, int32_t timeoutMs);
  ~FileLock() noexcept(false);
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  void Lock();
  void Unlock();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  RefPtr<FileMutex> fileMutex_;
  MutexHandle handle_;
  int32_t timeoutMs_;
  bool held_ = false;
  int uncaughtAtStart_;
};

class FileManagement {
 public:
  FileManagement() = delete;

  static bool IsValidPath(const std::string& path);
  static bool PathExists(const std::string& path);
  static std::string GetParentPath(const std::string& path);
  static std::string GetFileName(const std::string& path);
  static bool CreateDirectoryPath(const std::string& path, bool quiet);
  static void ReadFileToArray(const std::string& path, Array<char>& array, int32_t length = -1);
  static std::string ReadFileToString(const std::string& path, int32_t length = -1);
  static void WriteArrayToFile(const std::string& path, const Array<char>& array);
  static void WriteStringToFile(const std::string& path, const std::string& text);
  static void DeletePath(const std::string& path);
  static void MovePath(const std::string& source, const std::string& destination, bool overwrite);
  static void CopyPath(const std::string& source, const std::string& destination);
  static int32_t GetFileLength(const std::string& path);
  static uint32_t GetFileDosDateTime(const std::string& path);

  static FileLock LockPath(const std::string& path);
  static RefPtr<FileMutex> GetFileMutex(const std::string& path, bool create);
  static void ReleaseFileMutex(const std::string& path);
  static void ClearFileMutexes();

  // The wait of LockPath, 60,000 ms unless a test shortens it.
  static void SetLockPathTimeout(int32_t timeoutMs);
  static int32_t LockPathTimeout();

 private:
  friend class FileLock;
  // Lowers the path's use count; drops the table entry at 0 when it is still
  // the entry of this FileMutex.
  static void ReleaseUse(const std::string& path, FileMutex* fileMutex);
};

}  // namespace zv::store
