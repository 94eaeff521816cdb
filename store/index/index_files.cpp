// Index file stamps, sizes, touching and the folder creation key.
#include "store/index/index_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/files/dos_time.h"
#include "store/index/index_document.h"
#include "store/index/index_lock.h"
#include "store/xml/parsed_cache.h"

namespace zv::store {

int IndexExistsUnderLock(const std::string& folderDirectory) {
  std::string lock = zv::path::join(folderDirectory, kIndexLockFileName);
  if (!TryIndexLock(lock)) return 0;
  int exists = zv::path::exists(zv::path::join(folderDirectory, kIndexFileName)) ? 1 : 0;
  ForceRemoveLock(lock);
  return exists;
}

uint32_t IndexFileTime(const std::string& folderDirectory) {
  return DosDateTimeOfPath(zv::path::join(folderDirectory, kIndexFileName).c_str());
}

int32_t IndexFileSize(const std::string& folderDirectory) {
  zv::path::DirEntry entry;
  if (!zv::path::stat(zv::path::join(folderDirectory, kIndexFileName), entry)) return 0;
  return entry.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry.size);
}

bool IndexFileTimeAndSize(const std::string& folderDirectory, uint32_t& time, int32_t& size) {
  zv::path::DirEntry entry;
  time = 0;
  size = 0;
  if (!zv::path::stat(zv::path::join(folderDirectory, kIndexFileName), entry)) return false;
  time = DosDateTimeOf(entry.modified);
  size = entry.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(entry.size);
  return true;
}

uint32_t GetFileDosTime(const std::string& path) { return DosDateTimeOfPath(path.c_str()); }

uint32_t GetFileDosTimeShared(const std::string& path) {
  int fd = ::open(zv::path::resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (ok) return DosDateTimeOf(st.st_mtim.tv_sec);
  }
  return DosDateTimeOfPath(path.c_str());
}

int TouchFile(const std::string& path) {
  std::string resolved = zv::path::resolve(path);
  FileStamp before = StampOfPath(resolved);
  // The creation time of a Linux file cannot be set; access and write are.
  if (::utimensat(AT_FDCWD, resolved.c_str(), nullptr, 0) != 0) return 0;
  // The content is the same, so a parsed copy of it stays good.
  xml::RestampParsedDocument(resolved, before, StampOfPath(resolved));
  return 1;
}

namespace {

std::atomic<bool> birthTimesUsed{true};

}  // namespace

void SetFolderBirthTimesUsed(bool used) { birthTimesUsed.store(used); }

uint32_t FolderCreationKey(const std::string& folderDirectory) {
  struct statx info {};
  std::string folder = zv::path::resolve(folderDirectory);
  if (folder.empty() || ::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME | STATX_INO, &info) != 0) return 0;
  if ((info.stx_mask & STATX_BTIME) && birthTimesUsed.load()) {
    const struct statx_timestamp& created = info.stx_btime;
    int64_t ticks = static_cast<int64_t>(created.tv_sec) * 10000000 + created.tv_nsec / 100 + 116444736000000000LL;
    return static_cast<uint32_t>(ticks & 0xFFFFFFFF);
  }
  // A modification time would change with every message that comes or
  // goes, and clients would read the whole folder again each time. The
  // inode lasts as long as the folder; its generation tells a folder made
  // anew on a reused inode where the file system keeps one.
  uint32_t generation = 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    int version = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &version) == 0) generation = static_cast<uint32_t>(version);
    ::close(fd);
  }
  const uint64_t mixed = (info.stx_ino ^ (static_cast<uint64_t>(generation) << 32 | generation)) * 0x9E3779B97F4A7C15ull;
  const uint32_t key = static_cast<uint32_t>(mixed >> 32) ^ static_cast<uint32_t>(mixed);
  return key ? key : 1;
}

}  // namespace zv::store
