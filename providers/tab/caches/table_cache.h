// TableCache: one table's .TAB file kept in memory by a process that reads it
// on every client login or delivered recipient (AUTH for the login backend,
// ADDRESS-MAP for the address map backend).
//
// Every cached lookup takes the table's machine-wide named mutex (the same
// name in every process), first checks whether the file has changed since it
// was loaded (at most once per refresh interval) and then walks the lines in
// memory. Writers never go through the cache: they rewrite the file, or
// append a line to it, under the table's block, and a caching process picks
// the new file up at its next freshness check, so a change reaches it within
// one refresh interval.
//
// A backend hooks it in three places:
//   at library load  cache.start(ReadTableCacheSettings())
//   in Get / Find    if (cache.inUse()) index = cache.find(from, matchAndFill)
//   at unload        cache.stop()   (or let the destructor do it)
// and startOnDemand() where a caller asks for the cache in a process that
// does not otherwise cache.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "providers/tab/caches/cache_settings.h"
#include "providers/tab/engine/tab_table.h"

namespace zv::tab {

class TableCache {
 public:
  // table: the table name ("AUTH"); mutexName: the machine-wide mutex that
  // every caching process of this table shares ("AUTH").
  TableCache(std::string_view table, std::string_view mutexName);
  TableCache(const TableCache&) = delete;
  TableCache& operator=(const TableCache&) = delete;

  // Loads the table when settings.enabled; otherwise the cache stays unused.
  // A second call while in use does nothing.
  void start(const TableCacheSettings& settings);
  // Loads the table now whatever the process decided (settings.enabled is
  // ignored); does nothing when already in use.
  void startOnDemand(const TableCacheSettings& settings);
  bool inUse() const { return inUse_.load(std::memory_order_acquire); }
  // Frees the lines; the cache is unused afterwards.
  void stop();

  // Called with each line from `fromLine` (0 = the first) until it returns
  // true; empty lines are passed too, as the file holds them. The index of
  // the line that returned true, or nothing (also when the mutex could not be
  // had within the wait, or the cache is not in use).
  using LineVisitor = std::function<bool(const std::string& line)>;
  std::optional<size_t> find(size_t fromLine, const LineVisitor& visit);

 private:
  // What identifies one version of the file: it is replaced whole by a
  // rename (a new inode) or grown by an appended line (a new size), and its
  // exact write time.
  struct Stamp {
    bool exists = false;
    int64_t modifiedNs = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
    bool operator==(const Stamp&) const = default;
  };

  void begin(const TableCacheSettings& settings);
  Stamp currentStamp() const;
  // Replaces the lines by the file's; a missing file or one that cannot be
  // read keeps the lines there are. True when the file was read.
  bool load();
  void checkFreshness();

  const std::string table_;
  const std::string mutexName_;
  std::atomic<bool> inUse_{false};
  std::atomic<int> mutexWaitMs_{20000};

  std::mutex stateMutex_;  // guards everything below
  TableCacheSettings settings_;
  TableLines lines_;
  std::optional<Stamp> loadStamp_;  // nothing: load at the next check
  std::chrono::steady_clock::time_point lastCheck_{};
};

}  // namespace zv::tab
