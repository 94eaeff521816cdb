// A table file kept in memory, refreshed lazily by the lookups.
#include "providers/tab/caches/table_cache.h"

#include <sys/stat.h>

#include "platform/named_mutex.h"
#include "providers/tab/engine/table_files.h"

namespace zv::tab {

TableCache::TableCache(std::string_view table, std::string_view mutexName) : table_(table), mutexName_(mutexName) {}

void TableCache::start(const TableCacheSettings& settings) {
  if (!settings.enabled) return;
  begin(settings);
}

void TableCache::startOnDemand(const TableCacheSettings& settings) { begin(settings); }

void TableCache::begin(const TableCacheSettings& settings) {
  {
    std::lock_guard state(stateMutex_);
    if (inUse()) return;
    settings_ = settings;
    mutexWaitMs_.store(settings.mutexWaitMs, std::memory_order_relaxed);
    lastCheck_ = std::chrono::steady_clock::now();
    loadStamp_.reset();
  }
  // The stamp is taken before the file is read, so a change made while it is
  // read shows as a newer stamp at the next check.
  Stamp stamp = currentStamp();
  NamedMutex mutex(mutexName_);
  if (mutex.lock(settings.mutexWaitMs)) {
    std::lock_guard state(stateMutex_);
    if (load() || !stamp.exists) loadStamp_ = stamp;
    mutex.unlock();
  }
  // Without the mutex the cache starts empty; the next check loads it.
  inUse_.store(true, std::memory_order_release);
}

void TableCache::stop() {
  std::lock_guard state(stateMutex_);
  inUse_.store(false, std::memory_order_release);
  lines_.clear();
  lines_.shrink_to_fit();
  loadStamp_.reset();
}

TableCache::Stamp TableCache::currentStamp() const {
  Stamp stamp;
  struct stat info {};
  if (::stat(TableFilePath(table_, ".TAB").c_str(), &info) != 0) return stamp;
  stamp.exists = true;
  stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.size = static_cast<int64_t>(info.st_size);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.device = static_cast<uint64_t>(info.st_dev);
  return stamp;
}

bool TableCache::load() {
  TableLines lines;
  if (ReadTableFile(TableFilePath(table_, ".TAB"), lines) != TableOpen::Ok) return false;
  // An existing empty file is a table without lines (its last line was
  // removed): it replaces what was cached, so a removed record goes too.
  lines_ = std::move(lines);
  return true;
}

void TableCache::checkFreshness() {
  auto now = std::chrono::steady_clock::now();
  if (loadStamp_ && now - lastCheck_ < std::chrono::seconds(settings_.refreshSeconds)) return;
  lastCheck_ = now;
  Stamp stamp = currentStamp();
  if (loadStamp_ && stamp == *loadStamp_) return;
  // A deleted file keeps the last contents; one that cannot be read now is
  // tried again at the next check.
  if (load() || !stamp.exists) loadStamp_ = stamp;
}

std::optional<size_t> TableCache::find(size_t fromLine, const LineVisitor& visit) {
  if (!inUse()) return std::nullopt;
  NamedMutex mutex(mutexName_);
  if (!mutex.lock(mutexWaitMs_.load(std::memory_order_relaxed))) return std::nullopt;
  std::optional<size_t> found;
  {
    std::lock_guard state(stateMutex_);
    if (inUse()) {
      checkFreshness();
      for (size_t index = fromLine; index < lines_.size(); ++index) {
        if (visit(lines_[index])) {
          found = index;
          break;
        }
      }
    }
  }
  mutex.unlock();
  return found;
}

}  // namespace zv::tab
