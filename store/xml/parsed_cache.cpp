// The process-wide cache of parsed, unchanged XML files.
#include "store/xml/parsed_cache.h"

#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "common/free_later.h"

namespace zv::store::xml {
namespace {

using Clock = std::chrono::steady_clock;

// Holds parsed libxml2 documents between uses, at most one per path, each valid only for the file
// stamp it was parsed from. TakeParsedDocument moves a document out to the caller and notes it as
// out; KeepParsedDocument brings it back, or ParsedDocumentLetGo just ends the note, and both wake
// threads in AwaitParsedDocument. One mutex guards all the state. Documents that drop out are
// collected in a local list and freed, or passed on to be freed, after the mutex is released, so
// that other threads need not wait for it.
constexpr size_t kDefaultLimit = size_t{512} << 20;
constexpr auto kIdleLifetime = std::chrono::minutes(10);

struct Entry {
  std::string path;
  FileStamp stamp;
  xmlDocPtr doc = nullptr;
  KeptWithDocument kept;
  // Fixed when the entry goes in, so the same number is taken off the total when it leaves.
  size_t cost = 0;
  Clock::time_point lastUse;
};

struct Cache {
  std::mutex lock;
  std::list<Entry> entries;  // most recently kept first
  // List iterators stay valid while other entries come and go, which lets the map hold them.
  std::unordered_map<std::string, std::list<Entry>::iterator> byPath;
  size_t total = 0;
  size_t limit = kDefaultLimit;
  std::unordered_map<std::string, int> pins;
  // Documents taken and not let go yet, by path: the stamp and the taker.
  struct Out {
    FileStamp stamp;
    std::thread::id holder;
  };
  std::unordered_map<std::string, Out> out;
  std::condition_variable letGo;
  size_t awaiting = 0;
  std::chrono::milliseconds awaitMinimum{0};
};

Cache& cache() {
  // Never destroyed, so threads still running while the process exits find it whole.
  static Cache* instance = new Cache;  // used until the process ends
  return *instance;
}

// An estimate that takes the tree as ten times the file: 1,000,000 bytes cost 10,004,096.
size_t costOf(const FileStamp& stamp) { return static_cast<size_t>(stamp.size) * 10 + 4096; }

size_t costOf(const KeptWithDocument& kept) {
  // A hashed node with its key and place, and its bucket.
  size_t cost = kept.layout ? kept.layout->pieces.size() * 64 : 0;
  // A pointer, and a hashed key and node, per element.
  if (kept.lookups) cost += kept.lookups->elements.size() * (sizeof(void*) + (kept.lookups->byIdBuilt ? 96 : 0));
  return cost;
}

// Caller holds the lock; the documents are freed after it is let go.
void erase(Cache& c, std::list<Entry>::iterator it, std::list<xmlDocPtr>& freed) {
  c.total -= it->cost;
  freed.push_back(it->doc);
  // Must come before the entry goes, as the path used as the key lives in it.
  c.byPath.erase(it->path);
  c.entries.erase(it);
}

// A limit of 0 switches the cache off, and pins do not hold against that.
bool pinned(const Cache& c, const std::string& path) { return c.limit > 0 && c.pins.count(path) > 0; }

// The least recently kept go first; pinned entries neither count nor go.
void trim(Cache& c, std::list<xmlDocPtr>& freed) {
  const Clock::time_point now = Clock::now();
  size_t bounded = c.total;
  if (!c.pins.empty())
    for (const Entry& entry : c.entries)
      if (pinned(c, entry.path)) bounded -= entry.cost;
  for (auto it = c.entries.end(); it != c.entries.begin();) {
    --it;
    if (pinned(c, it->path)) continue;
    // An entry stays only if the rest fits the limit and it was kept within the idle lifetime; an
    // old one goes even when there is room.
    if (bounded <= c.limit && now - it->lastUse <= kIdleLifetime) continue;
    bounded -= it->cost;
    auto older = it;
    // Steps off the entry before it is erased, which would invalidate the iterator; the next round
    // then steps back to its newer neighbour.
    ++it;
    erase(c, older, freed);
  }
}

void freeAll(std::list<xmlDocPtr>& freed) {
  for (xmlDocPtr doc : freed) xmlFreeDoc(doc);
}

struct DocumentFree {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

// Documents let go on the way to an answer: a large index takes a good part
// of a command's time to free.
void freeLater(std::list<xmlDocPtr>& freed) {
  for (xmlDocPtr doc : freed) FreeLater(std::unique_ptr<xmlDoc, DocumentFree>(doc));
  freed.clear();
}

}  // namespace

bool ParsedDocumentKept(const std::string& resolvedPath, const FileStamp& stamp) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto found = c.byPath.find(resolvedPath);
  return stamp.valid && found != c.byPath.end() && found->second->stamp == stamp;
}

xmlDocPtr TakeParsedDocument(const std::string& resolvedPath, const FileStamp& stamp, KeptWithDocument* kept) {
  Cache& c = cache();
  std::list<xmlDocPtr> freed;
  xmlDocPtr taken = nullptr;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    auto found = c.byPath.find(resolvedPath);
    if (found != c.byPath.end()) {
      auto it = found->second;
      if (stamp.valid && it->stamp == stamp) {
        taken = it->doc;
        it->doc = nullptr;
        // Notes the thread too, so that it will not wait for a document it holds itself.
        c.out[resolvedPath] = Cache::Out{stamp, std::this_thread::get_id()};
        if (kept) *kept = std::move(it->kept);
        // Done by hand because erase() would put the document on the list to be freed, and it now
        // belongs to the caller.
        c.total -= it->cost;
        c.byPath.erase(found);
        c.entries.erase(it);
      } else {
        // An entry with another stamp can no longer serve this path, so a failed take also drops
        // it.
        erase(c, it, freed);
      }
    }
    trim(c, freed);
  }
  freeLater(freed);
  return taken;
}

void ParsedDocumentLetGo(const std::string& resolvedPath, const FileStamp& stamp) {
  Cache& c = cache();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    auto found = c.out.find(resolvedPath);
    // A note with another stamp is about a different version of the file and stays.
    if (found == c.out.end() || !(found->second.stamp == stamp)) return;
    c.out.erase(found);
  }
  c.letGo.notify_all();
}

bool AwaitParsedDocument(const std::string& resolvedPath, const FileStamp& stamp, std::chrono::milliseconds limit) {
  if (!stamp.valid) return false;
  Cache& c = cache();
  std::unique_lock<std::mutex> guard(c.lock);
  const auto keptNow = [&] {
    auto found = c.byPath.find(resolvedPath);
    return found != c.byPath.end() && found->second->stamp == stamp;
  };
  const auto heldElsewhere = [&] {
    auto found = c.out.find(resolvedPath);
    // Waiting for a document this same thread holds could only run into the time limit.
    return found != c.out.end() && found->second.stamp == stamp && found->second.holder != std::this_thread::get_id();
  };
  if (keptNow()) return true;
  // No wait where it could not pay off: nobody else has the document, or it is too large to be
  // kept when it comes back.
  if (!heldElsewhere() || (costOf(stamp) > c.limit && !pinned(c, resolvedPath)) || c.limit == 0) return false;
  ++c.awaiting;
  // The mutex is free during the wait, so the document can be given back. The condition also ends
  // the wait when the document was let go without being kept.
  c.letGo.wait_for(guard, std::max(limit, c.awaitMinimum), [&] { return keptNow() || !heldElsewhere(); });
  --c.awaiting;
  // True is no claim on the document: another thread may take it first, so TakeParsedDocument can
  // still return null.
  return keptNow();
}

size_t ParsedDocumentAwaiters() {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.awaiting;
}

void SetParsedDocumentAwaitMinimum(std::chrono::milliseconds minimum) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  c.awaitMinimum = minimum;
}

void KeepParsedDocument(const std::string& resolvedPath, const FileStamp& stamp, xmlDocPtr doc,
                        KeptWithDocument kept) {
  if (!doc) return;
  Cache& c = cache();
  std::list<xmlDocPtr> freed;
  // A document of an older version of the file than the one kept (a
  // folder that let go of what it read before another saved) is not kept
  // in its place.
  bool olderThanKept = false;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    auto found = c.byPath.find(resolvedPath);
    olderThanKept = found != c.byPath.end() && !(found->second->stamp == stamp);
    // Given back: no longer out (a waiter looks again).
    if (auto out = c.out.find(resolvedPath); out != c.out.end() && out->second.stamp == stamp) c.out.erase(out);
  }
  // The file is asked only when a different version is kept, and outside the lock. If it now bears
  // this stamp, the kept entry is the outdated one and is replaced below.
  if (olderThanKept && !(StampOfPath(resolvedPath) == stamp)) {
    c.letGo.notify_all();
    FreeLater(std::unique_ptr<xmlDoc, DocumentFree>(doc));
    return;
  }
  {
    std::lock_guard<std::mutex> guard(c.lock);
    // Looked up again, since another thread may have changed the entry while the lock was
    // released.
    auto found = c.byPath.find(resolvedPath);
    if (found != c.byPath.end()) erase(c, found->second, freed);
    // Reckoned before kept is moved into the entry, which may leave it empty.
    size_t cost = costOf(stamp) + costOf(kept);
    if (!stamp.valid || resolvedPath.empty() || (cost > c.limit && !pinned(c, resolvedPath))) {
      // The cache owns the document from the call on, so one it cannot keep is freed too.
      freed.push_back(doc);
    } else {
      c.entries.push_front(Entry{resolvedPath, stamp, doc, std::move(kept), cost, Clock::now()});
      c.byPath[resolvedPath] = c.entries.begin();
      c.total += cost;
    }
    trim(c, freed);
  }
  c.letGo.notify_all();
  freeLater(freed);
}

void RestampParsedDocument(const std::string& resolvedPath, const FileStamp& before, const FileStamp& after) {
  // Device, inode and size must match, so only a change in the rest of the stamp is carried over;
  // otherwise the entry keeps its old stamp and fails the next take.
  if (!before.valid || !after.valid || before.device != after.device || before.inode != after.inode ||
      before.size != after.size)
    return;
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  auto found = c.byPath.find(resolvedPath);
  if (found != c.byPath.end() && found->second->stamp == before) found->second->stamp = after;
}

bool ParsedDocumentFits(const FileStamp& stamp) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return stamp.valid && costOf(stamp) <= c.limit;
}

bool PinParsedDocument(const std::string& resolvedPath) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  if (c.limit == 0 || resolvedPath.empty()) return false;
  // Pins are counted: a path pinned twice stays pinned until the second unpin.
  ++c.pins[resolvedPath];
  return true;
}

void UnpinParsedDocument(const std::string& resolvedPath) {
  Cache& c = cache();
  std::list<xmlDocPtr> freed;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    auto found = c.pins.find(resolvedPath);
    if (found == c.pins.end() || --found->second > 0) return;
    c.pins.erase(found);
    // The entry counts towards the limit again from here, so it may have to go at once.
    trim(c, freed);
  }
  freeLater(freed);
}

bool ParsedDocumentPinned(const std::string& resolvedPath) {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return pinned(c, resolvedPath);
}

ParsedDocumentPin::ParsedDocumentPin(std::string resolvedPath) { pin(resolvedPath); }

bool ParsedDocumentPin::pin(const std::string& resolvedPath) {
  // The same path again adds no second count, as reset() takes off just one.
  if (!path_.empty() && path_ == resolvedPath) return true;
  // The old pin goes first, so a failed call leaves this object holding none.
  reset();
  if (!PinParsedDocument(resolvedPath)) return false;
  path_ = resolvedPath;
  return true;
}

void ParsedDocumentPin::reset() {
  if (path_.empty()) return;
  UnpinParsedDocument(path_);
  path_.clear();
}

void SetParsedDocumentCacheLimit(size_t bytes) {
  Cache& c = cache();
  std::list<xmlDocPtr> freed;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    c.limit = bytes;
    // A lower limit takes effect at once, and 0 drops every entry, pinned or not.
    trim(c, freed);
  }
  freeLater(freed);
}

void ClearParsedDocumentCache() {
  Cache& c = cache();
  std::list<xmlDocPtr> freed;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    while (!c.entries.empty()) erase(c, c.entries.begin(), freed);
    // Forgets who holds what, so threads waiting for a document give up when woken.
    c.out.clear();
  }
  c.letGo.notify_all();
  freeAll(freed);
}

void ReleaseUnpinnedParsedDocuments() {
  Cache& c = cache();
  std::list<xmlDocPtr> freed;
  {
    std::lock_guard<std::mutex> guard(c.lock);
    for (auto it = c.entries.begin(); it != c.entries.end();) {
      // Fetched before the erase, which invalidates the current iterator.
      auto next = std::next(it);
      if (!pinned(c, it->path)) erase(c, it, freed);
      it = next;
    }
  }
  // Freed on this thread, so the documents are gone when the call returns.
  freeAll(freed);
}

size_t ParsedDocumentCacheEntries() {
  Cache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  return c.entries.size();
}

}  // namespace zv::store::xml
