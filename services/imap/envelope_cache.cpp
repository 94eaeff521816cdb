// A bounded, least-recently-used map from message file to its envelope.
#include "services/imap/envelope_cache.h"

#include <list>
#include <mutex>
#include <unordered_map>

namespace zv::imap {
namespace {

struct Entry {
  ino_t inode = 0;  // a rewrite replaces the file: a new inode
  off_t size = 0;
  struct timespec modified {};
  std::string envelope;
  std::list<std::string>::iterator use;
};

struct Cache {
  std::mutex lock;
  std::unordered_map<std::string, Entry> entries;
  std::list<std::string> uses;  // most recent first
  size_t bytes = 0;
  size_t limit = size_t{64} << 20;
};

Cache& cache() {
  static Cache* instance = new Cache;  // lives as long as the process
  return *instance;
}

size_t costOf(const std::string& path, const Entry& entry) { return path.size() * 2 + entry.envelope.size() + 96; }

bool sameFile(const Entry& entry, const struct stat& file) {
  return entry.inode == file.st_ino && entry.size == file.st_size && entry.modified.tv_sec == file.st_mtim.tv_sec &&
         entry.modified.tv_nsec == file.st_mtim.tv_nsec;
}

// Caller holds the lock: the least recently used go until the rest fits.
void trimLocked(Cache& c) {
  while (c.bytes > c.limit && !c.uses.empty()) {
    const std::string& oldest = c.uses.back();
    const auto victim = c.entries.find(oldest);
    if (victim != c.entries.end()) {
      c.bytes -= costOf(oldest, victim->second);
      c.entries.erase(victim);
    }
    c.uses.pop_back();
  }
}

}  // namespace

bool LookupEnvelope(const std::string& path, const struct stat& file, std::string& envelope) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  const auto found = c.entries.find(path);
  if (found == c.entries.end() || !sameFile(found->second, file)) return false;
  c.uses.splice(c.uses.begin(), c.uses, found->second.use);
  envelope = found->second.envelope;
  return true;
}

void StoreEnvelope(const std::string& path, const struct stat& file, const std::string& envelope) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto found = c.entries.find(path);
  if (found != c.entries.end()) {
    c.bytes -= costOf(path, found->second);
    c.uses.erase(found->second.use);
    c.entries.erase(found);
  }
  Entry entry;
  entry.inode = file.st_ino;
  entry.size = file.st_size;
  entry.modified = file.st_mtim;
  entry.envelope = envelope;
  const size_t cost = costOf(path, entry);
  if (cost > c.limit / 16) return;
  c.uses.push_front(path);
  entry.use = c.uses.begin();
  c.entries.emplace(path, std::move(entry));
  c.bytes += cost;
  trimLocked(c);
}

void SetEnvelopeCacheBytes(size_t bytes) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.limit = bytes;
  trimLocked(c);
}

void ClearEnvelopes() {
  Cache& c = cache();
  std::unordered_map<std::string, Entry> dropped;  // freed after the lock is let go
  std::lock_guard<std::mutex> guard(c.lock);
  dropped.swap(c.entries);
  c.uses.clear();
  c.bytes = 0;
}

size_t EnvelopeCacheEntries() {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.entries.size();
}

}  // namespace zv::imap
