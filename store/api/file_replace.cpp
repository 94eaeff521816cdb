// Temporary file, flush and rename; file stamps.
#include "store/api/file_replace.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/paths.h"

namespace zv::store {
namespace {

constexpr size_t kBufferSize = 65536;

std::atomic<FileReplaceHook> replaceHook{nullptr};
thread_local ReplaceGate* threadGate = nullptr;

FileStamp stampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedSeconds = info.st_mtim.tv_sec;
  stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
  stamp.valid = true;
  return stamp;
}


}  // namespace

FileStamp StampOfPath(const std::string& path) {
  struct stat info {};
  // A path that exists as spelt needs no look for another spelling.
  const std::string native = zv::path::toNative(path);
  if (!native.empty() && ::stat(native.c_str(), &info) == 0) return stampOf(info);
  std::string resolved = zv::path::resolve(path);
  if (resolved == native) return {};  // the same look would fail again
  if (resolved.empty() || ::stat(resolved.c_str(), &info) != 0) return {};
  return stampOf(info);
}

FileStamp StampOfStat(const struct stat& info) { return stampOf(info); }

FileStamp StampOfDescriptor(int fd) {
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return {};
  return stampOf(info);
}

ReplacementFile::~ReplacementFile() { Abandon(); }

// The new file is given a modification time after the one of the file it
// replaces. Stamps tell versions of a file apart (inode, size, time): within
// one tick of the file system's clock the next version may get the inode
// the last one freed and the same size, and a reader holding what it read
// of an older version would take the file for unchanged.
void ReplacementFile::laterThan(int replaced) {
  struct stat old {}, now {};
  if (replaced < 0 || ::fstat(replaced, &old) != 0 || ::fstat(fd_, &now) != 0) return;
  if (now.st_mtim.tv_sec > old.st_mtim.tv_sec ||
      (now.st_mtim.tv_sec == old.st_mtim.tv_sec && now.st_mtim.tv_nsec > old.st_mtim.tv_nsec))
    return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = old.st_mtim;
  if (++times[1].tv_nsec >= 1000000000L) {
    times[1].tv_nsec = 0;
    ++times[1].tv_sec;
  }
  ::futimens(fd_, times);
}

bool ReplacementFile::Create(const std::string& target, const char* prefix) {
  Abandon();
  target_ = zv::path::resolve(target);
  if (target_.empty()) {
    zv::path::setLastError(3);
    return false;
  }
  std::string folder = zv::path::parent(target_);
  std::string name = zv::path::fileName(target_);
  if (name.size() > 180) name.resize(180);  // the tail must still fit NAME_MAX
  if (FileReplaceHook hook = replaceHook.load(); hook && !hook("create", target_.c_str())) {
    zv::path::setLastError(5);
    return false;
  }
  struct stat existing {};
  const bool hasMode = ::stat(target_.c_str(), &existing) == 0;
  fd_ = zv::path::createTemporaryFile(folder, prefix ? prefix : ".", name, hasMode ? existing.st_mode & 07777 : 0600,
                                      temporary_);
  if (fd_ < 0) {
    zv::path::setLastError(zv::path::win32ErrorForPath(errno, target_));
    temporary_.clear();
    return false;
  }
  failed_ = false;
  skipSync_ = false;
  error_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  return true;
}

bool ReplacementFile::flush() {
  if (failed_) return false;
  if (!buffer_.empty() && !zv::path::writeAll(fd_, std::string_view(buffer_.data(), buffer_.size()))) {
    failed_ = true;
    error_ = errno;
  }
  buffer_.clear();
  return !failed_;
}

bool ReplacementFile::Write(std::string_view data) {
  if (fd_ < 0 || failed_) return false;
  if (!data.empty()) synced_ = false;
  if (buffer_.size() + data.size() > kBufferSize) {
    if (!flush()) return false;
    if (data.size() >= kBufferSize) {
      if (!zv::path::writeAll(fd_, std::string_view(data.data(), data.size()))) {
        failed_ = true;
        error_ = errno;
        return false;
      }
      return true;
    }
  }
  buffer_.append(data);
  return true;
}

bool ReplacementFile::CopyFrom(int fd, uint64_t offset, uint64_t length) {
  if (fd_ < 0 || !flush()) return false;
  if (length > 0) synced_ = false;
  auto in = static_cast<off_t>(offset);
  bool kernel = true;
  std::unique_ptr<char[]> buffer;
  while (length > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, uint64_t{1} << 30));
    ssize_t n;
    if (kernel) {
      n = ::copy_file_range(fd, &in, fd_, nullptr, chunk, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel = false;  // not across these files: read and write instead
        continue;
      }
    } else {
      if (!buffer) buffer = std::make_unique<char[]>(kBufferSize);
      n = ::pread(fd, buffer.get(), std::min(chunk, kBufferSize), in);
      if (n > 0 && !zv::path::writeAll(fd_, std::string_view(buffer.get(), static_cast<size_t>(n)))) n = -1;
      if (n > 0) in += n;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      error_ = n == 0 ? EIO : errno;  // the source ended early
      return false;
    }
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

bool ReplacementFile::StartWriteback() {
  if (fd_ < 0 || !flush()) return false;
  // Only a hint: a file system without it is synced at the commit alone.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  return true;
}

bool ReplacementFile::Sync() {
  if (fd_ < 0 || !flush()) return false;
  if (::fsync(fd_) != 0) {
    failed_ = true;
    error_ = errno;
    return false;
  }
  synced_ = true;
  return true;
}

bool ReplacementFile::Commit(FileStamp* stamp, const BeforeReplace* before) {
  if (fd_ < 0) {
    zv::path::setLastError(6);  // ERROR_INVALID_HANDLE
    return false;
  }
  bool ok = !failed_ && flush() && (synced_ || skipSync_ || ::fsync(fd_) == 0);
  if (!ok && !error_) error_ = errno;
  // Held across the rename: the last close of the file replaced frees it,
  // which need not happen here.
  const int replaced = ok ? ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
  if (ok) laterThan(replaced);
  FileStamp written = ok ? StampOfDescriptor(fd_) : FileStamp{};
  if (ok) {
    if (!FileReplaceAllowed("written", target_)) {
      ok = false;
      error_ = EACCES;
    } else {
      if (before && *before && written.valid) (*before)(target_, written);
      if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        error_ = errno;
      }
    }
  }
  if (replaced >= 0) zv::path::closeLater(replaced);
  // The writer's lock goes with the descriptor, once the file is in place
  // or removed.
  if (!ok) ::unlink(temporary_.c_str());
  ::close(fd_);
  fd_ = -1;
  temporary_.clear();
  if (!ok) {
    zv::path::setLastError(zv::path::win32ErrorForPath(error_, target_));
    return false;
  }
  if (stamp) *stamp = written;
  return true;
}

void ReplacementFile::Abandon() {
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  buffer_.clear();
}

bool ReplaceFileContent(const std::string& path, std::string_view data, FileStamp* stamp,
                        const BeforeReplace* before) {
  ReplacementFile file;
  return file.Create(path, ".") && file.Write(data) && file.Commit(stamp, before);
}

void SetFileReplaceHook(FileReplaceHook hook) { replaceHook.store(hook); }

bool FileReplaceAllowed(const char* stage, const std::string& target) {
  FileReplaceHook hook = replaceHook.load();
  if (hook && !hook(stage, target.c_str())) return false;
  if (std::strcmp(stage, "written") != 0) return true;
  for (ReplaceGate* gate = threadGate; gate; gate = gate->outer_)
    if (gate->pass_ && !gate->pass_()) return false;
  return true;
}

ReplaceGate::ReplaceGate(std::function<bool()> pass) : pass_(std::move(pass)), outer_(threadGate) {
  threadGate = this;
}

ReplaceGate::~ReplaceGate() { threadGate = outer_; }

}  // namespace zv::store
