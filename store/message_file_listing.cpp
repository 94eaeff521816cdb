// Listing a folder's message files, kept while the directory is unchanged.
#include "store/message_file_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <utility>

#include "platform/paths.h"

namespace zv::store {
namespace {

constexpr std::string_view kTemporarySuffix = ".zvtmp";
// Time stamps of some file systems tick in whole seconds (two on FAT), and
// the kernel's clock for them lags the real one by a tick: a listing read
// less than this after the folder's last stamp could miss a change that
// leaves the stamp as it is.
constexpr int64_t kStampSettleNs = 2'000'000'000;

int64_t nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

struct DirectoryStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  int64_t Modified = 0;
  int64_t Changed = 0;
  bool operator==(const DirectoryStamp&) const = default;
};

DirectoryStamp stampOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

struct Kept {
  DirectoryStamp Stamp;
  std::shared_ptr<const std::vector<MessageFile>> Files;
  std::list<std::string>::iterator Use;
};

struct Snapshots {
  std::mutex Lock;
  std::map<std::string, Kept> ByKey;  // folder, NUL, upper-cased pattern
  std::list<std::string> Recent;      // most recently used first
  size_t Files = 0;
  size_t Limit = 200'000;
  uint64_t Reads = 0;
};

Snapshots& snapshots() {
  static Snapshots* all = new Snapshots;  // lives past static destruction
  return *all;
}

void dropLocked(Snapshots& all, std::map<std::string, Kept>::iterator it) {
  all.Files -= it->second.Files->size();
  all.Recent.erase(it->second.Use);
  all.ByKey.erase(it);
}

void trimLocked(Snapshots& all, size_t room) {
  while (!all.Recent.empty() && all.Files + room > all.Limit) dropLocked(all, all.ByKey.find(all.Recent.back()));
}

int64_t nowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

// Reads the folder. newest: the latest modification time among the files.
uint32_t readFolder(const std::string& folder, std::string_view pattern, struct stat& folderInfo,
                    std::vector<MessageFile>& files, int64_t& newest) {
  int fd;
  do fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? 3 : zv::path::win32ErrorForPath(errno, folder);
  if (::fstat(fd, &folderInfo) != 0) {
    const int error = errno;
    ::close(fd);
    return zv::path::win32ErrorForPath(error, folder);
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return zv::path::win32ErrorForPath(error, folder);
  }
  newest = 0;
  std::vector<std::pair<std::string, MessageFile>> keyed;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
    if (name.size() > kTemporarySuffix.size() && name[0] == '.' && name.ends_with(kTemporarySuffix)) continue;
    if (!zv::path::wildcardMatch(name, pattern)) continue;
    struct statx sx;
    if (::statx(fd, entry->d_name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) !=
            0 ||
        !S_ISREG(sx.stx_mode))
      continue;
    MessageFile file;
    file.Name = std::string(name);
    file.Size = sx.stx_size;
    file.Created = static_cast<time_t>((sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec);
    newest = std::max(newest, static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1'000'000'000 + sx.stx_mtime.tv_nsec);
    keyed.emplace_back(zv::path::upperCase(name), std::move(file));
  }
  ::closedir(dir);
  // The order of zv::path::list: upper-cased name, then the name as given.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (int order = a.first.compare(b.first); order != 0) return order < 0;
    return a.second.Name < b.second.Name;
  });
  files.reserve(keyed.size());
  for (auto& [key, file] : keyed) files.push_back(std::move(file));
  return 0;
}

std::string keyOf(const std::string& folder, std::string_view pattern) {
  std::string key = folder;
  key.push_back('\0');
  key += zv::path::upperCase(pattern);
  return key;
}

}  // namespace

MessageFileList ListMessageFiles(const std::string& folderDirectory, std::string_view pattern) {
  Snapshots& all = snapshots();
  const std::string key = keyOf(folderDirectory, pattern);
  struct stat info {};
  if (::stat(folderDirectory.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    const DirectoryStamp stamp = stampOf(info);
    std::lock_guard<std::mutex> hold(all.Lock);
    auto it = all.ByKey.find(key);
    if (it != all.ByKey.end()) {
      if (it->second.Stamp == stamp) {
        all.Recent.splice(all.Recent.begin(), all.Recent, it->second.Use);
        return {0, it->second.Files};
      }
      dropLocked(all, it);
    }
  }

  // The clock is read before the folder, so a change made while it is read
  // counts as made after it.
  const int64_t started = nowNs();
  auto files = std::make_shared<std::vector<MessageFile>>();
  int64_t newestFile = 0;
  const uint32_t error = readFolder(folderDirectory, pattern, info, *files, newestFile);
  std::lock_guard<std::mutex> hold(all.Lock);
  ++all.Reads;
  if (error != 0) return {error, std::make_shared<const std::vector<MessageFile>>()};
  const DirectoryStamp stamp = stampOf(info);
  // Every change of the folder's entries moves its modification time to
  // the present, so a settled one is enough (the change time, which a
  // put-back modification time still moves, is only compared). A file still
  // being written in place would grow without the folder's stamp moving:
  // only a listing of settled files is kept.
  const int64_t newest = std::max(stamp.Modified, newestFile);
  if (started - newest > kStampSettleNs && files->size() <= all.Limit) {
    auto old = all.ByKey.find(key);
    if (old != all.ByKey.end()) dropLocked(all, old);
    trimLocked(all, files->size());
    all.Recent.push_front(key);
    all.ByKey.emplace(key, Kept{stamp, files, all.Recent.begin()});
    all.Files += files->size();
  }
  return {0, std::move(files)};
}

void ForgetMessageFiles(const std::string& folderDirectory) {
  Snapshots& all = snapshots();
  std::string prefix = folderDirectory;
  prefix.push_back('\0');
  std::lock_guard<std::mutex> hold(all.Lock);
  auto it = all.ByKey.lower_bound(prefix);
  while (it != all.ByKey.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
    auto next = std::next(it);
    dropLocked(all, it);
    it = next;
  }
}

size_t MessageFileSnapshotLimit() {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  return all.Limit;
}

void SetMessageFileSnapshotLimit(size_t files) {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  all.Limit = files;
  trimLocked(all, 0);
}

MessageFileSnapshotStats MessageFileSnapshots() {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  return {all.ByKey.size(), all.Files, all.Reads};
}

}  // namespace zv::store
