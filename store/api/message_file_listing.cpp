// Listing a folder's message files, kept while the directory is unchanged.
#include "store/api/message_file_listing.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <unordered_map>
#include <mutex>
#include <utility>

#include "platform/paths.h"

namespace zv::store {
namespace {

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

// A watch on a folder on a local file system: for each pattern a kept
// listing uses, how many events have named a matching entry (or the folder
// itself). A listing whose count is as it was when it was read is current,
// whatever else the folder saw (the lock, caches and flag files).
struct Watch {
  std::map<std::string, uint64_t> ChangesByPattern;
  size_t Users = 0;
  bool Gone = false;
  std::string Folder;
};

// Watches no listing uses stay for the next listing of their folder: adding
// a watch costs the kernel a walk of the folder's entries, which a folder
// that gets a message at a time would otherwise pay at every delivery.
constexpr size_t kIdleWatchLimit = 64;

struct Kept {
  DirectoryStamp Stamp;
  bool Settled = false;  // read safely after the stamp's tick
  int WatchId = -1;
  uint64_t SeenChanges = 0;
  uint64_t SeenOverflows = 0;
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
  int Events = -2;  // the inotify descriptor; -2 before the first use, -1 none
  bool UseWatches = true;
  std::unordered_map<int, Watch> Watches;
  std::unordered_map<std::string, int> WatchByFolder;
  std::list<int> IdleWatches;  // no listing uses them; most recently let go first
  uint64_t WatchesAdded = 0;
  uint64_t Overflows = 0;
  pid_t Owner = 0;  // the process whose listings and watches these are
};

Snapshots& snapshots() {
  static Snapshots* all = new Snapshots;  // lives past static destruction
  return *all;
}

// A child made by fork shares its parent's inotify descriptor: events it
// read would be lost to the parent, whose listings would then stay "current"
// after their folders changed. The child starts its own instead, and keeps
// nothing of the parent's.
void ownLocked(Snapshots& all) {
  const pid_t self = ::getpid();
  if (all.Owner == self) return;
  if (all.Owner != 0) {
    if (all.Events >= 0) ::close(all.Events);
    all.Events = -2;
    all.ByKey.clear();
    all.Recent.clear();
    all.Watches.clear();
    all.WatchByFolder.clear();
    all.IdleWatches.clear();
    all.Files = 0;
    all.Overflows = 0;
  }
  all.Owner = self;
}

void removeWatchLocked(Snapshots& all, std::unordered_map<int, Watch>::iterator it) {
  if (!it->second.Gone) ::inotify_rm_watch(all.Events, it->first);
  if (auto named = all.WatchByFolder.find(it->second.Folder);
      named != all.WatchByFolder.end() && named->second == it->first)
    all.WatchByFolder.erase(named);
  all.Watches.erase(it);
}

void dropIdleWatchesLocked(Snapshots& all, size_t keep) {
  while (all.IdleWatches.size() > keep) {
    auto it = all.Watches.find(all.IdleWatches.back());
    all.IdleWatches.pop_back();
    if (it != all.Watches.end() && it->second.Users == 0) removeWatchLocked(all, it);
  }
}

void releaseWatchLocked(Snapshots& all, int id) {
  auto it = all.Watches.find(id);
  if (it == all.Watches.end() || --it->second.Users > 0) return;
  if (it->second.Gone || !all.UseWatches) {
    removeWatchLocked(all, it);
    return;
  }
  all.IdleWatches.push_front(id);
  dropIdleWatchesLocked(all, kIdleWatchLimit);
}

void dropLocked(Snapshots& all, std::map<std::string, Kept>::iterator it) {
  all.Files -= it->second.Files->size();
  all.Recent.erase(it->second.Use);
  if (it->second.WatchId >= 0) releaseWatchLocked(all, it->second.WatchId);
  all.ByKey.erase(it);
}

// Counts the events that came since the last call.
void takeEventsLocked(Snapshots& all) {
  if (all.Events < 0) return;
  alignas(struct inotify_event) char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(all.Events, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        ++all.Overflows;
        continue;
      }
      auto watch = all.Watches.find(event->wd);
      if (watch == all.Watches.end()) continue;
      const std::string_view name = event->len ? std::string_view(event->name) : std::string_view();
      for (auto& [pattern, changes] : watch->second.ChangesByPattern)
        if (name.empty() || zv::path::wildcardMatch(name, pattern)) ++changes;
      // A folder removed or moved away is no longer the one at the path,
      // also before the kernel lets its watch go (IN_IGNORED may come only
      // when the last user of the old folder lets go).
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) watch->second.Gone = true;
    }
  }
}

// Whether the kernel reports every change of the folder to a watch here:
// not for file systems that other hosts change.
bool watchable(const std::string& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
      return false;
    default:
      return true;
  }
}

// A watch on the folder for pattern, or -1. Counts one more user.
int watchLocked(Snapshots& all, const std::string& folder, const std::string& pattern) {
  if (all.Events == -2) all.Events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (all.Events < 0 || !all.UseWatches) return -1;
  if (auto named = all.WatchByFolder.find(folder); named != all.WatchByFolder.end()) {
    auto kept = all.Watches.find(named->second);
    if (kept != all.Watches.end() && !kept->second.Gone) {
      if (kept->second.Users++ == 0) all.IdleWatches.remove(kept->first);
      kept->second.ChangesByPattern.try_emplace(pattern, 0);
      return kept->first;
    }
  }
  if (!watchable(folder)) return -1;
  constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
  const int id = ::inotify_add_watch(all.Events, folder.c_str(), kMask);
  if (id < 0) return -1;
  ++all.WatchesAdded;
  if (auto old = all.Watches.find(id); old != all.Watches.end() && old->second.Gone) {
    // The number came back for a new watch: what the old one kept goes.
    for (auto it = all.ByKey.begin(); it != all.ByKey.end();) {
      auto next = std::next(it);
      if (it->second.WatchId == id) dropLocked(all, it);
      it = next;
    }
    if (auto left = all.Watches.find(id); left != all.Watches.end()) {
      all.IdleWatches.remove(id);
      left->second = Watch{};
    }
  }
  Watch& watch = all.Watches[id];
  if (watch.Users == 0) all.IdleWatches.remove(id);  // the same folder under another spelling
  watch.Folder = folder;
  all.WatchByFolder[folder] = id;
  watch.ChangesByPattern.try_emplace(pattern, 0);
  ++watch.Users;
  return id;
}

// Each listing counts as one file more, so that empty folders are bounded too.
size_t weightLocked(const Snapshots& all) { return all.Files + all.ByKey.size(); }

void trimLocked(Snapshots& all, size_t room) {
  while (!all.Recent.empty() && weightLocked(all) + room > all.Limit)
    dropLocked(all, all.ByKey.find(all.Recent.back()));
}

int64_t nowNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanoseconds(now);
}

// Reads the folder. newest: the latest modification time among the files.
uint32_t readFolder(const std::string& folder, std::string_view pattern, struct stat& folderInfo,
                    std::vector<MessageFile>& files, int64_t& newest) {
  zv::path::FileListing listing;
  if (const uint32_t error = zv::path::listRegularFiles(folder, pattern, listing); error != 0) return error;
  // What a writer killed half way left (a copy, an append, a delivery) goes
  // with the first listing after it.
  zv::path::sweepDeadTemporaries(folder, listing.temporaries);
  folderInfo = listing.folder;
  newest = listing.newestModifiedNs;
  files.reserve(listing.files.size());
  for (zv::path::DirEntry& entry : listing.files)
    files.push_back(MessageFile{std::move(entry.name), entry.size, entry.created});
  return 0;
}

std::string keyOf(const std::string& folder, const std::string& upperPattern) {
  std::string key = folder;
  key.push_back('\0');
  key += upperPattern;
  return key;
}

}  // namespace

MessageFileList ListMessageFiles(const std::string& folderDirectory, std::string_view pattern,
                                 const struct stat* folderInfo) {
  Snapshots& all = snapshots();
  const std::string upperPattern = zv::path::upperCase(pattern);
  const std::string key = keyOf(folderDirectory, upperPattern);
  struct stat info {};
  if (folderInfo && S_ISDIR(folderInfo->st_mode))
    info = *folderInfo;
  else if (::stat(folderDirectory.c_str(), &info) != 0)
    info = {};
  const bool folderThere = S_ISDIR(info.st_mode);
  int watchId = -1;
  uint64_t seenChanges = 0, seenOverflows = 0;
  {
    std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
    takeEventsLocked(all);
    auto it = all.ByKey.find(key);
    if (it != all.ByKey.end() && folderThere) {
      Kept& kept = it->second;
      const DirectoryStamp stamp = stampOf(info);
      bool current;
      if (kept.WatchId >= 0) {
        const Watch& watch = all.Watches.at(kept.WatchId);
        current = !watch.Gone && kept.SeenOverflows == all.Overflows &&
                  watch.ChangesByPattern.at(upperPattern) == kept.SeenChanges && kept.Stamp.Device == stamp.Device &&
                  kept.Stamp.Inode == stamp.Inode;
      } else {
        current = kept.Settled && kept.Stamp == stamp;
      }
      if (current) {
        all.Recent.splice(all.Recent.begin(), all.Recent, kept.Use);
        return {0, kept.Files};
      }
    }
    if (it != all.ByKey.end()) dropLocked(all, it);
    // The watch comes before the reading, so that a change made while the
    // folder is read counts as one after it.
    if (folderThere) watchId = watchLocked(all, folderDirectory, upperPattern);
    if (watchId >= 0) seenChanges = all.Watches.at(watchId).ChangesByPattern.at(upperPattern);
    seenOverflows = all.Overflows;
  }

  // The clock is read before the folder, so that a change made while it is
  // read counts as made after it.
  const int64_t started = nowNs();
  auto files = std::make_shared<std::vector<MessageFile>>();
  int64_t newestFile = 0;
  const uint32_t error = readFolder(folderDirectory, pattern, info, *files, newestFile);
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  ++all.Reads;
  const bool keep = error == 0 && files->size() + 1 <= all.Limit && !all.ByKey.contains(key);
  if (!keep) {
    if (watchId >= 0) releaseWatchLocked(all, watchId);
    if (error != 0) return {error, std::make_shared<const std::vector<MessageFile>>()};
    return {0, std::move(files)};
  }
  const DirectoryStamp stamp = stampOf(info);
  // Every change of the folder's entries moves its modification time to
  // the present, so a settled one is enough (the change time, which a
  // put-back modification time still moves, is only compared). A file still
  // being written in place would grow without the folder's stamp moving:
  // only a listing of settled files counts as settled.
  const bool settled = started - std::max(stamp.Modified, newestFile) > kStampSettleNs;
  if (watchId < 0 && !settled) return {0, std::move(files)};
  trimLocked(all, files->size() + 1);
  all.Recent.push_front(key);
  all.ByKey.emplace(key, Kept{stamp, settled, watchId, seenChanges, seenOverflows, files, all.Recent.begin()});
  all.Files += files->size();
  return {0, std::move(files)};
}

void ForgetMessageFiles(const std::string& folderDirectory) {
  Snapshots& all = snapshots();
  std::string prefix = folderDirectory;
  prefix.push_back('\0');
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  auto it = all.ByKey.lower_bound(prefix);
  while (it != all.ByKey.end() && it->first.compare(0, prefix.size(), prefix) == 0) {
    auto next = std::next(it);
    dropLocked(all, it);
    it = next;
  }
}

void ForgetAllMessageFiles() {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  while (!all.ByKey.empty()) dropLocked(all, all.ByKey.begin());
  dropIdleWatchesLocked(all, 0);
}

size_t MessageFileSnapshotLimit() {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  return all.Limit;
}

void SetMessageFileSnapshotLimit(size_t files) {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  all.Limit = files;
  trimLocked(all, 0);
}

MessageFileSnapshotStats MessageFileSnapshots() {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  return {all.ByKey.size(), all.Files, all.Reads, all.WatchesAdded};
}

void SetMessageFileWatches(bool use) {
  Snapshots& all = snapshots();
  std::lock_guard<std::mutex> hold(all.Lock);
  ownLocked(all);
  all.UseWatches = use;
  while (!all.Recent.empty()) dropLocked(all, all.ByKey.find(all.Recent.back()));
  dropIdleWatchesLocked(all, 0);
}

}  // namespace zv::store
