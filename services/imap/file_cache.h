// What was worked out of message files, by path, shared by the sessions of
// the process: an entry counts only while its file has the inode, size and
// modification time it had when it was kept (a rewrite replaces the file:
// a new inode). Bounded by bytes; the least recently used go first.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <iterator>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/freed_memory.h"

namespace zv::imap {

template <typename Value>
class FileCache {
 public:
  explicit FileCache(size_t limit) : limit_(limit) {}

  // Calls use(value) under the lock when the path's entry is current.
  template <typename Use>
  bool lookup(const std::string& path, const struct stat& file, Use&& use) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = byPath_.find(path);
    if (found == byPath_.end() || !same(*found->second, file)) return false;
    uses_.splice(uses_.begin(), uses_, found->second);
    use(found->second->value);
    return true;
  }

  // valueBytes: what value holds on the heap besides itself. A value that
  // would take more than a sixteenth of the bound is not kept.
  void store(const std::string& path, const struct stat& file, Value value, size_t valueBytes) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = byPath_.find(path);
    if (found != byPath_.end()) {
      const auto old = found->second;
      bytes_ -= old->cost;
      byPath_.erase(found);
      uses_.erase(old);
    }
    const size_t cost = nodeBytes() + zv::memory::StringBytes(path) + valueBytes;
    if (cost > limit_ / 16) return;
    uses_.push_front(Entry{path, file.st_ino, file.st_size, file.st_mtim, std::move(value), cost});
    byPath_.emplace(uses_.front().path, uses_.begin());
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
    // Freed after the lock is let go.
    std::list<Entry> dropped;
    std::unordered_map<std::string_view, typename std::list<Entry>::iterator> droppedPaths;
    std::lock_guard<std::mutex> guard(lock_);
    dropped.swap(uses_);
    droppedPaths.swap(byPath_);
    bytes_ = 0;
  }

  size_t entries() {
    std::lock_guard<std::mutex> guard(lock_);
    return byPath_.size();
  }

 private:
  struct Entry {
    std::string path;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    Value value;
    size_t cost = 0;
  };
  using Uses = std::list<Entry>;

  // An entry's list node, its node in the map, and its share of the
  // map's buckets (up to two).
  static size_t nodeBytes() {
    static const size_t bytes = zv::memory::BlockBytes(2 * sizeof(void*) + sizeof(Entry)) +
                                zv::memory::BlockBytes(sizeof(void*) + sizeof(std::string_view) +
                                                       sizeof(typename Uses::iterator) + sizeof(size_t)) +
                                2 * sizeof(void*);
    return bytes;
  }

  static bool same(const Entry& entry, const struct stat& file) {
    return entry.inode == file.st_ino && entry.size == file.st_size && entry.modified.tv_sec == file.st_mtim.tv_sec &&
           entry.modified.tv_nsec == file.st_mtim.tv_nsec;
  }

  void trimLocked() {
    while (bytes_ > limit_ && !uses_.empty()) {
      const auto victim = std::prev(uses_.end());
      bytes_ -= victim->cost;
      byPath_.erase(victim->path);
      uses_.erase(victim);
    }
  }

  std::mutex lock_;
  Uses uses_;  // most recent first
  std::unordered_map<std::string_view, typename Uses::iterator> byPath_;  // keys are the entries' paths
  size_t bytes_ = 0;
  size_t limit_;
};

}  // namespace zv::imap
