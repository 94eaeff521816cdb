// What was worked out of message files, by path, shared by the sessions of
// the process: an entry counts only while its file has the inode, size and
// modification time it had when it was kept (a rewrite replaces the file:
// a new inode). Bounded by bytes; the least recently used go first.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace zv::imap {

template <typename Value>
class FileCache {
 public:
  explicit FileCache(size_t limit) : limit_(limit) {}

  // Calls use(value) under the lock when the path's entry is current.
  template <typename Use>
  bool lookup(const std::string& path, const struct stat& file, Use&& use) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(path);
    if (found == entries_.end() || !same(found->second, file)) return false;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    use(found->second.value);
    return true;
  }

  // valueBytes: what value costs besides the path and the nodes. A value
  // that would take more than a sixteenth of the bound is not kept.
  void store(const std::string& path, const struct stat& file, Value value, size_t valueBytes) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = entries_.find(path);
    if (found != entries_.end()) {
      bytes_ -= found->second.cost;
      uses_.erase(found->second.use);
      entries_.erase(found);
    }
    const size_t cost = path.size() * 2 + valueBytes + kNodeBytes;
    if (cost > limit_ / 16) return;
    uses_.push_front(path);
    Entry entry{file.st_ino, file.st_size, file.st_mtim, std::move(value), uses_.begin(), cost};
    entries_.emplace(path, std::move(entry));
    bytes_ += cost;
    trimLocked();
  }

  // 0 keeps nothing.
  void setLimit(size_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    limit_ = bytes;
    trimLocked();
  }

  void clear() {
    std::unordered_map<std::string, Entry> dropped;  // freed after the lock is let go
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(entries_);
    uses_.clear();
    bytes_ = 0;
  }

  size_t entries() {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
  }

 private:
  struct Entry {
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    Value value;
    std::list<std::string>::iterator use;
    size_t cost = 0;
  };
  // The map's and the list's nodes with an entry.
  static constexpr size_t kNodeBytes = 128;

  static bool same(const Entry& entry, const struct stat& file) {
    return entry.inode == file.st_ino && entry.size == file.st_size && entry.modified.tv_sec == file.st_mtim.tv_sec &&
           entry.modified.tv_nsec == file.st_mtim.tv_nsec;
  }

  void trimLocked() {
    while (bytes_ > limit_ && !uses_.empty()) {
      const auto victim = entries_.find(uses_.back());
      bytes_ -= victim->second.cost;
      entries_.erase(victim);
      uses_.pop_back();
    }
  }

  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> uses_;  // most recent first
  size_t bytes_ = 0;
  size_t limit_;
};

}  // namespace zv::imap
