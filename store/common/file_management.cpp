// FileManagement and FileLock.
#include "store/common/file_management.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <vector>

#include <dirent.h>

#include "platform/paths.h"
#include "store/common/exception.h"
#include "store/common/xmutex_lock.h"
#include "store/files/dos_time.h"

namespace zv::store {
namespace {

// Checks, reads, writes, deletes, moves and copies files and folders for the store, and hands out
// one mutex per path. Paths may use either separator and are matched to the entries on disk before
// the system calls; many failures are raised as Exception with a Win32 code. LockPath finds or
// makes a path's FileMutex in a process-wide table, counts a use and returns a FileLock that holds
// it; unlocking gives the use back, and the last one drops the entry. The file operations take no
// path lock themselves, so callers hold a FileLock around steps that belong together.
constexpr const char* kSource = "common\\FileManagement";
// Limits the wait for the table only, which is held just for short map work; the wait for a path's
// own mutex uses lockPathTimeoutMs.
constexpr int32_t kTableTimeoutMs = 60000;
// Win32 error codes, as they appear in the text of raiseCall.
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kAlreadyExists = 183;
constexpr uint32_t kInvalidParameter = 87;

// A FileLock copies this value when LockPath makes it, so a change affects later locks only.
std::atomic<int32_t> lockPathTimeoutMs{60000};

// Entries are found and changed under fileMutexesMutex. The key is the path string exactly as the
// caller gave it: two spellings of one file, such as with different case, get two mutexes and do
// not exclude each other.
struct MutexTable {
  xMutex fileMutexesMutex{"FileManagement::fileMutexesMutex", nullptr};
  std::map<std::string, RefPtr<FileMutex>> entries;
};

// Lives until the process ends: locks may still be released while the
// library's statics are going away.
MutexTable& table() {
  static MutexTable* instance = new MutexTable;
  return *instance;
}

std::string onDisk(const std::string& path) { return zv::path::resolve(path); }

size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string childOf(const std::string& folder, const std::string& name) {
  if (!folder.empty() && isSeparator(folder.back())) return folder + name;
  return folder + "/" + name;
}

// The caller passes its own __LINE__, since one taken here would name this function for every
// failure.
[[noreturn]] void raiseCall(const char* call, uint32_t code, int line) {
  throw Exception(std::string("Call to ") + call + " failed (GetLastError() returned " + std::to_string(code) + ")",
                  kSource, line);
}

// Entries of a folder, "." and ".." left out, in listing order.
bool listEntries(const std::string& folder, std::vector<std::string>& names) {
  // The names are collected and the folder closed before the caller acts on them, so a recursive
  // delete does not change a folder that is still being read and holds no open handle per level.
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return zv::path::listingLess(a, b);
  });
  return true;
}

// Renames without replacing an existing target. 0, or a Win32 error code.
uint32_t renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the flag: test, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return kAlreadyExists;
    if (::rename(from.c_str(), to.c_str()) == 0) return 0;
    // The rename's own error replaces the flag's, so the cases below, such as EXDEV, still apply
    // on this route.
    err = errno;
  }
  if (err == EEXIST || err == ENOTEMPTY) return kAlreadyExists;
  if (err == EXDEV) {
    // Another file system: a file is copied whole, then removed.
    struct stat st;
    // Only a regular file is carried across file systems; a folder or a link falls through to the
    // error below.
    if (::lstat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      // Code 80 is Win32's "file exists". It becomes kAlreadyExists so that MovePath sees one code
      // for a taken target on either route.
      if (!zv::path::copyFile(from, to, true)) return zv::path::lastError() == 80 ? kAlreadyExists : zv::path::lastError();
      if (::unlink(from.c_str()) != 0) return zv::path::win32Error(errno);
      return 0;
    }
  }
  return zv::path::win32ErrorForPath(err, to);
}

// The target of a move: the destination's folder as it exists on disk and
// the last component exactly as given, so a move can change a name's case.
std::string moveTarget(const std::string& destination) {
  // For "/m/old/NEW" the folder part is matched to an existing "/m/Old", while "NEW" is kept even
  // if "new" exists there.
  std::string native = zv::path::toNative(destination);
  size_t slash = native.rfind('/');
  if (slash == std::string::npos) return native;
  return zv::path::resolve(native.substr(0, slash + 1)) + "/" + native.substr(slash + 1);
}

}  // namespace

// -- paths ------------------------------------------------------------------

bool FileManagement::IsValidPath(const std::string& path) {
  for (char c : path)
    if (static_cast<unsigned char>(c) < 0x20) return false;  // NUL and controls name nothing
  return true;
}

bool FileManagement::PathExists(const std::string& path) {
  if (path.empty() || !IsValidPath(path)) return false;
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is missing still exists here.
  return ::lstat(onDisk(path).c_str(), &st) == 0;
}

std::string FileManagement::GetParentPath(const std::string& path) {
  size_t separator = lastSeparator(path);
  // "/m/a" gives "/m"; "a" and "/m/a/" give "", and so does "/a", whose separator is the first
  // character. CreateDirectoryPath tells that last case apart.
  if (separator == std::string::npos || separator + 1 == path.size()) return {};
  return path.substr(0, separator);
}

std::string FileManagement::GetFileName(const std::string& path) {
  size_t separator = lastSeparator(path);
  // A bare "a" gives "" as well: the name is returned only when a separator stands before it.
  if (separator == std::string::npos || separator + 1 == path.size()) return {};
  return path.substr(separator + 1);
}

bool FileManagement::CreateDirectoryPath(const std::string& path, bool quiet) {
  try {
    if (path.empty()) ZV_STORE_RAISE("Empty path", kSource);
    if (!IsValidPath(path)) ZV_STORE_RAISE("Invalid path: " + path, kSource);
    // Ends the recursion: for "/m/a/b" with "/m" on disk, the calls go up to "/m" and then make
    // "a" and "b" on the way back.
    if (PathExists(path)) return true;
    std::string parent = GetParentPath(path);
    // The walk ends at the file system's root, which always exists.
    bool parentIsRoot = parent.empty() && isSeparator(path[0]) && lastSeparator(path) == 0;
    // Parents are made with quiet off, so a failure further up reaches the outermost call, which
    // alone decides whether to raise or return false. A relative path with no existing folder ends
    // at an empty parent and fails there.
    if (!parentIsRoot) CreateDirectoryPath(parent, false);
    std::string target = onDisk(path);
    // EEXIST with the path now present means that someone else made the folder after the test
    // above; that counts as success.
    if (zv::path::makeFolder(target) != 0 && !(errno == EEXIST && PathExists(path)))
      ZV_STORE_RAISE("Failed to create directory (" + path + ")", kSource);
    return true;
  } catch (const Exception&) {
    if (quiet) return false;
    throw;
  }
}

// -- whole files ------------------------------------------------------------

void FileManagement::ReadFileToArray(const std::string& path, Array<char>& array, int32_t length) {
  if (!PathExists(path)) ZV_STORE_RAISE("File not found: " + path, kSource);
  int fd = ::open(onDisk(path).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  // Opening a folder for reading succeeds on Linux, so it is sorted out here and then treated like
  // a file that did not open.
  if (fd >= 0 && (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  // -1 asks for the whole file; it stays -1 when the file did not open or is larger than
  // INT32_MAX, and that raises. With a given length an unopened file appends nothing and returns
  // quietly.
  int64_t wanted = length;
  if (wanted == -1 && fd >= 0) wanted = st.st_size <= INT32_MAX ? st.st_size : -1;
  if (wanted == -1) {
    if (fd >= 0) ::close(fd);
    ZV_STORE_RAISE("Invalid file size", kSource);
  }
  if (fd < 0 || wanted <= 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  std::string bytes(static_cast<size_t>(wanted), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    // An early end of file is no error: a length of 10 on a 4-byte file appends 4 bytes.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  array.Append(bytes.data(), static_cast<uint32_t>(got));
}

std::string FileManagement::ReadFileToString(const std::string& path, int32_t length) {
  Array<char> array;
  ReadFileToArray(path, array, length);
  // An empty file never allocates the array, so Data() is null and "" stands in for it.
  return std::string(array.Data() ? array.Data() : "", array.Length());
}

void FileManagement::WriteArrayToFile(const std::string& path, const Array<char>& array) {
  // The path needs a folder part: a bare file name has an empty parent, which raises "Empty path".
  CreateDirectoryPath(GetParentPath(path), false);
  std::string_view bytes(array.Data() ? array.Data() : "", array.Length());
  if (!zv::path::writeFileAtomic(onDisk(path), bytes))
    ZV_STORE_RAISE("Failed to open file " + path + " for output", kSource);
}

void FileManagement::WriteStringToFile(const std::string& path, const std::string& text) {
  // The array reserves exactly the text's size and is not grown afterwards, so factor and mode
  // play no part.
  Array<char> array(text.data(), static_cast<uint32_t>(text.size()), 0, 10, Array<char>::kAdditive);
  WriteArrayToFile(path, array);
}

// -- trees ------------------------------------------------------------------

void FileManagement::DeletePath(const std::string& path) {
  if (path.empty() || !IsValidPath(path)) return;
  std::string target = onDisk(path);
  struct stat st;
  // A missing path is already deleted: nothing is raised.
  if (::lstat(target.c_str(), &st) != 0) return;
  // lstat does not follow links, so a link to a folder is unlinked like a file and the folder's
  // contents stay.
  if (!S_ISDIR(st.st_mode)) {
    // A read-only file stops the delete, as its attribute would.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) raiseCall("DeleteFile", kAccessDenied, __LINE__);
    if (::unlink(target.c_str()) != 0) raiseCall("DeleteFile", zv::path::win32Error(errno), __LINE__);
    return;
  }
  std::vector<std::string> names;
  listEntries(target, names);
  // The first entry that cannot be deleted raises and ends the whole delete; what went before it
  // stays deleted.
  for (const std::string& name : names) DeletePath(childOf(target, name));
  if (::rmdir(target.c_str()) != 0) raiseCall("RemoveDirectory", zv::path::win32Error(errno), __LINE__);
}

void FileManagement::MovePath(const std::string& source, const std::string& destination, bool overwrite) {
  if (!PathExists(source)) ZV_STORE_RAISE("File not found: " + source, kSource);
  CreateDirectoryPath(GetParentPath(destination), false);
  std::string from = onDisk(source);
  uint32_t code = renameNoReplace(from, moveTarget(destination));
  if (code == kAlreadyExists && overwrite) {
    DeletePath(destination);
    code = renameNoReplace(from, moveTarget(destination));
  }
  if (code != 0) raiseCall("MoveFile", code, __LINE__);
}

void FileManagement::CopyPath(const std::string& source, const std::string& destination) {
  if (!PathExists(source)) ZV_STORE_RAISE("File not found: " + source, kSource);
  std::string from = onDisk(source);
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) {
    // stat also fails for a link that leads nowhere. lstat tells the two apart: a vanished entry
    // is skipped, a dangling link raises.
    struct stat link;
    if (::lstat(from.c_str(), &link) != 0) return;  // gone meanwhile
    raiseCall("CopyFile", zv::path::win32Error(errno), __LINE__);
  }
  if (S_ISDIR(st.st_mode)) {
    struct stat link;
    if (::lstat(from.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return;  // a link to a folder stays behind
    std::string to = onDisk(destination);
    // A folder copied into itself would keep finding its own copy. The added "/" refuses "/m/a/b"
    // as a target for "/m/a" but allows "/m/ab".
    if (to == from || to.starts_with(from + "/")) raiseCall("CopyFile", kInvalidParameter, __LINE__);
    CreateDirectoryPath(destination, false);
    std::vector<std::string> names;
    listEntries(from, names);
    // An existing destination folder is kept and filled, so entries found only there remain.
    for (const std::string& name : names) CopyPath(childOf(source, name), childOf(destination, name));
    return;
  }
  CreateDirectoryPath(GetParentPath(destination), false);
  if (!zv::path::copyFile(from, onDisk(destination), false))
    raiseCall("CopyFile", zv::path::lastError(), __LINE__);
}

int32_t FileManagement::GetFileLength(const std::string& path) {
  if (path.empty() || !IsValidPath(path)) return 0;
  zv::path::DirEntry entry;
  // 0 stands for a missing file as well as an empty one; sizes above INT32_MAX are reported as
  // INT32_MAX.
  if (!zv::path::stat(path, entry)) return 0;
  return entry.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry.size);
}

uint32_t FileManagement::GetFileDosDateTime(const std::string& path) {
  if (path.empty() || !IsValidPath(path)) return 0;
  return DosDateTimeOfPath(path.c_str());
}

// -- per-path mutexes -------------------------------------------------------

void FileManagement::SetLockPathTimeout(int32_t timeoutMs) { lockPathTimeoutMs.store(timeoutMs); }
int32_t FileManagement::LockPathTimeout() { return lockPathTimeoutMs.load(); }

FileLock FileManagement::LockPath(const std::string& path) {
  RefPtr<FileMutex> fileMutex;
  {
    MutexTable& t = table();
    xMutexLock guard(t.fileMutexesMutex, kTableTimeoutMs);
    RefPtr<FileMutex>& entry = t.entries[path];
    if (!entry) entry = new FileMutex;
    FileMutex* shared = entry.Get();
    // The use is counted while the table is still held, so no other thread can drop the entry in
    // between. The wait for the path's mutex starts only after the guard is gone; otherwise one
    // busy path would block locks on all others.
    if (shared) shared->users.fetch_add(1);
    fileMutex = shared;
  }
  return FileLock(path, fileMutex, lockPathTimeoutMs.load());
}

// Counts no use: an entry made here is dropped by the next release that leaves its count at 0 or
// below.
RefPtr<FileMutex> FileManagement::GetFileMutex(const std::string& path, bool create) {
  MutexTable& t = table();
  xMutexLock guard(t.fileMutexesMutex, kTableTimeoutMs);
  auto found = t.entries.find(path);
  if (found != t.entries.end()) return found->second;
  if (!create) return {};
  RefPtr<FileMutex>& entry = t.entries[path];
  entry = new FileMutex;
  return entry;
}

void FileManagement::ReleaseFileMutex(const std::string& path) {
  MutexTable& t = table();
  xMutexLock guard(t.fileMutexesMutex, kTableTimeoutMs);
  auto found = t.entries.find(path);
  if (found == t.entries.end()) return;
  // fetch_sub returns the old count: from 2 one use is left and the entry stays, from 1 none is
  // left and it goes.
  if (found->second->users.fetch_sub(1) - 1 <= 0) t.entries.erase(found);
}

void FileManagement::ClearFileMutexes() {
  MutexTable& t = table();
  xMutexLock guard(t.fileMutexesMutex, kTableTimeoutMs);
  // Existing FileLocks keep their mutex through their own RefPtr, but a later LockPath on the same
  // path makes a new one.
  t.entries.clear();
}

void FileManagement::ReleaseUse(const std::string& path, FileMutex* fileMutex) {
  MutexTable& t = table();
  xMutexLock guard(t.fileMutexesMutex, kTableTimeoutMs);
  int32_t left = fileMutex->users.fetch_sub(1) - 1;
  auto found = t.entries.find(path);
  // After ClearFileMutexes the path may have a newer mutex with users of its own, so the entry is
  // erased only if it is still this one.
  if (left <= 0 && found != t.entries.end() && found->second.Get() == fileMutex) t.entries.erase(found);
}

FileLock::FileLock(std::string path, RefPtr<FileMutex> fileMutex, int32_t timeoutMs)
    : path_(std::move(path)),
      fileMutex_(std::move(fileMutex)),
      handle_(fileMutex_ ? fileMutex_->mutex.Handle() : nullptr),
      timeoutMs_(timeoutMs),
      uncaughtAtStart_(std::uncaught_exceptions()) {
  try {
    Lock();
  } catch (...) {
    // The use that LockPath counted for this lock ends here.
    if (fileMutex_) FileManagement::ReleaseUse(path_, fileMutex_.Get());
    throw;
  }
}

FileLock::~FileLock() noexcept(false) {
  if (!held_) return;
  // Raising while another exception unwinds the stack would end the process, so the error is
  // dropped then. Comparing with the count at construction keeps errors visible for a lock made
  // and released inside a cleanup that itself runs during unwinding.
  if (std::uncaught_exceptions() > uncaughtAtStart_) {
    try {
      Unlock();
    } catch (...) {
    }
    return;
  }
  Unlock();
}

void FileLock::Lock() {
  LockMutexOrRaise(handle_, timeoutMs_, kSource);
  // Set only after the wait succeeded, so Unlock never releases a mutex that was not obtained.
  held_ = true;
}

void FileLock::Unlock() {
  if (!held_) return;
  // Cleared first, so that a raise below does not lead the destructor to unlock a second time.
  held_ = false;
  bool released = ReleaseMutexHandle(handle_) != 0;
  // Read before ReleaseUse, whose own locking may change the last error.
  uint32_t code = zv::path::lastError();
  // The use is given back even when the release failed, before the raise, so the table's count
  // stays right.
  if (fileMutex_) FileManagement::ReleaseUse(path_, fileMutex_.Get());
  if (!released) {
    char text[24];
    ZV_STORE_RAISE(std::string("Failed to unlock mutex ") + FormatHandle(handle_, text) + " with error " +
                       std::to_string(code),
                   kSource);
  }
}

}  // namespace zv::store
