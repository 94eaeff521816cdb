// The index cache, its keys and the attach and release of thread records.
#include "store/index/index_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/free_later.h"
#include "store/api/store_settings.h"
#include "store/index/index_record.h"
#include "store/xml/parsed_cache.h"

namespace zv::store {
namespace {

// Keeps two process-wide stores: the map from cache key to index record, and the views and
// statuses derived from index files. A thread builds its key, attaches a record under the library
// mutex, and later releases it, which frees the record once its count falls below one. Derived
// data sits behind a separate lock, keyed by path and checked against the file's stamp, so stale
// entries are never handed out. Its size follows one budget that is read on first use. References
// dropped from the derived store are collected under its lock and released after it.
constexpr size_t kKeySize = 1024;

// The library mutex guards cache, while recordLocksGuard guards only the recordLocks map. That map
// goes by record address and shares ownership of each mutex, so a mutex outlives its map entry
// while a CachedRecordLock still holds it.
struct CacheState {
  std::once_flag made;
  MutexHandle mutex = nullptr;
  StoreIndexCache cache;
  std::mutex recordLocksGuard;
  std::map<STOREINDEXTYPE*, std::shared_ptr<std::recursive_mutex>> recordLocks;
};

// Used until the process ends: threads give their records back as they exit.
CacheState& cacheState() {
  static CacheState* state = new CacheState;
  return *state;
}

bool formatKey(std::span<char> key, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes the whole key or leaves it empty. vsnprintf returns the length the full text would need,
// so a length equal to room already means a cut key: with 1024 bytes of room, 1023 characters fit
// and 1024 do not. An empty key is what FindCachedIndex and AttachThreadIndex refuse.
bool formatKey(std::span<char> key, const char* format, ...) {
  if (key.empty()) return false;
  size_t room = std::min(key.size(), kKeySize);
  va_list args;
  va_start(args, format);
  int length = vsnprintf(key.data(), room, format, args);
  va_end(args);
  if (length < 0 || static_cast<size_t>(length) >= room) {
    key[0] = '\0';
    return false;
  }
  return true;
}

// Passing a null pointer for %s is undefined, so a missing part becomes an empty pair of brackets
// in the key.
const char* text(const char* value) { return value ? value : ""; }

// Derived data of index files; bounded, the least recently used go first.
constexpr size_t kDerivedEntries = 64;
// Sorted-view elements cost about a kilobyte each: a quarter of the index
// cache budget goes to them.
constexpr int64_t kViewElementsPerMegabyte = 256;

// The limits worked out once from the setting. viewElements is atomic because
// SetKeptViewElementLimit may change it while another thread trims; the other two stay as first
// computed.
struct CacheBudget {
  std::once_flag read;
  size_t documentBytes = 0;
  std::atomic<int64_t> viewElements{0};
  size_t snapshotMessages = 0;
};

int64_t viewElementsOf(size_t megabytes) { return static_cast<int64_t>(megabytes) * kViewElementsPerMegabyte; }

CacheBudget& budget() {
  static CacheBudget* state = new CacheBudget;  // used until the process ends
  CacheBudget& b = *state;
  // At 64 megabytes, for example, this gives 67108864 document bytes, 16384 view elements and
  // 65536 snapshot messages. The limit of the parsed documents is set in the same step, so it
  // applies as soon as anything here asks for the budget.
  std::call_once(b.read, [&b] {
    const size_t megabytes = IndexCacheMegabytes();
    b.documentBytes = megabytes << 20;
    b.viewElements = viewElementsOf(megabytes);
    b.snapshotMessages = megabytes * kSnapshotMessagesPerMegabyte;
    xml::SetParsedDocumentCacheLimit(b.documentBytes);
  });
  return b;
}

// What is kept for one path, valid only for the file content that stamp describes. viewVersion is
// the view's version when it was kept; a different version later means that a holder changed it.
// lastUse is taken from the counter uses and orders the entries for trimming.
struct DerivedEntry {
  FileStamp stamp;
  xml::XmlDocument* view = nullptr;  // the entry's own reference
  uint64_t viewVersion = 0;
  int32_t viewLength = 0;
  bool hasStatus = false;
  FolderStatus status{};
  uint64_t lastUse = 0;
};

// lock guards all the other fields. elements is the sum of viewLength over the entries, pinned
// ones included, so each change of an entry's view must adjust it too.
struct DerivedState {
  std::mutex lock;
  std::map<std::string, DerivedEntry> entries;
  uint64_t uses = 0;
  int64_t elements = 0;
};

DerivedState& derivedState() {
  static DerivedState* state = new DerivedState;  // used until the process ends
  return *state;
}

// The key of a document that equals its file.
bool derivedKey(xml::XmlDocument* document, std::string& path, FileStamp& stamp) {
  // A document changed since its load or save no longer stands for the file, so nothing may be
  // looked up or kept under that file's stamp.
  if (!document || !document->MatchesItsFile()) return false;
  const FileStamp* origin = document->OriginStamp();
  const std::string* originPath = document->OriginPath();
  if (!origin || !originPath || !origin->valid || originPath->empty()) return false;
  path = *originPath;
  stamp = *origin;
  return true;
}

// Caller holds the lock; views to release go to dropped.
void dropView(DerivedState& d, DerivedEntry& entry, std::vector<xml::XmlDocument*>& dropped) {
  if (!entry.view) return;
  d.elements -= entry.viewLength;
  dropped.push_back(entry.view);
  entry.view = nullptr;
  entry.viewLength = 0;
}

// The entry of the path for this stamp, one of another stamp made over.
DerivedEntry& entryFor(DerivedState& d, const std::string& path, const FileStamp& stamp,
                       std::vector<xml::XmlDocument*>& dropped) {
  DerivedEntry& entry = d.entries[path];
  if (!(entry.stamp == stamp)) {
    // The view must be dropped before the entry is reset, or its reference would leak and its
    // length would stay in elements. The reset also clears a status that belongs to the old
    // content.
    dropView(d, entry, dropped);
    entry = DerivedEntry{};
    entry.stamp = stamp;
  }
  entry.lastUse = ++d.uses;
  return entry;
}

// The least recently used go first; the views of pinned index files (see
// the parsed documents) neither count nor go.
void trimDerived(DerivedState& d, std::vector<xml::XmlDocument*>& dropped) {
  // Collecting iterators works because erasing from a std::map leaves the iterators to other
  // entries valid. The caller's lock is held throughout, and it is not recursive, so nothing
  // called from here may come back into the functions that take it.
  std::vector<std::map<std::string, DerivedEntry>::iterator> candidates;
  int64_t elements = d.elements;
  for (auto it = d.entries.begin(); it != d.entries.end(); ++it) {
    if (xml::ParsedDocumentPinned(it->first))
      elements -= it->second.viewLength;
    else
      candidates.push_back(it);
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a->second.lastUse < b->second.lastUse; });
  size_t count = d.entries.size();
  for (auto it : candidates) {
    // Both limits must be met before trimming stops. count starts from all entries, pinned ones
    // included: with 70 entries and the elements within budget, the six least recently used
    // unpinned ones go. The whole entry is erased, its status as well.
    if (count <= kDerivedEntries && elements <= budget().viewElements) break;
    elements -= it->second.viewLength;
    dropView(d, it->second, dropped);
    d.entries.erase(it);
    --count;
  }
}

// Lets a unique_ptr give up a reference instead of deleting the document directly.
struct ReleaseView {
  void operator()(xml::XmlDocument* view) const { view->Release(); }
};

// A view no one else holds is freed on the freeing thread: a large one
// takes a while, and the caller is on its way to an answer.
void releaseAll(std::vector<xml::XmlDocument*>& dropped) {
  for (xml::XmlDocument* view : dropped) {
    if (view->UseCount() == 1)
      zv::FreeLater(std::unique_ptr<xml::XmlDocument, ReleaseView>(view));
    else
      view->Release();
  }
}

}  // namespace

xml::XmlDocument* TakeSortedView(xml::XmlDocument* document, int32_t* length) {
  std::string path;
  FileStamp stamp;
  if (!derivedKey(document, path, stamp)) return nullptr;
  DerivedState& d = derivedState();
  // Filled under the lock and released after it, so that freeing a large view doesn't keep other
  // threads waiting for the derived data.
  std::vector<xml::XmlDocument*> dropped;
  xml::XmlDocument* taken = nullptr;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    auto found = d.entries.find(path);
    if (found != d.entries.end() && found->second.stamp == stamp && found->second.view) {
      DerivedEntry& entry = found->second;
      entry.lastUse = ++d.uses;
      // Only a view no record holds now, and unchanged since it was kept.
      if (entry.view->UseCount() == 1) {
        if (entry.view->Version() == entry.viewVersion) {
          taken = entry.view;
          // The entry keeps its own reference, so the count is now at least two and other callers
          // get null until this holder releases the view.
          taken->AddRef();
          if (length) *length = entry.viewLength;
        } else {
          // A view that its last holder changed no longer shows what the document holds, so it is
          // dropped and the caller has to build a new one.
          dropView(d, entry, dropped);
        }
      }
    }
  }
  releaseAll(dropped);
  return taken;
}

void KeepSortedView(xml::XmlDocument* document, xml::XmlDocument* view, int32_t length) {
  std::string path;
  FileStamp stamp;
  if (!view || view == document || !derivedKey(document, path, stamp)) return;
  DerivedState& d = derivedState();
  std::vector<xml::XmlDocument*> dropped;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    DerivedEntry& entry = entryFor(d, path, stamp, dropped);
    // Keeping the same view again must not add a second reference or count its length twice; only
    // its version is refreshed below. A different view replaces the old one, and the entry takes a
    // reference besides the caller's.
    if (entry.view != view) {
      dropView(d, entry, dropped);
      view->AddRef();
      entry.view = view;
      entry.viewLength = length;
      d.elements += length;
    }
    entry.viewVersion = view->Version();
    trimDerived(d, dropped);
  }
  releaseAll(dropped);
}

bool FindDerivedStatus(xml::XmlDocument* document, FolderStatus* status) {
  std::string path;
  FileStamp stamp;
  if (!status || !derivedKey(document, path, stamp)) return false;
  DerivedState& d = derivedState();
  std::lock_guard<std::mutex> guard(d.lock);
  auto found = d.entries.find(path);
  if (found == d.entries.end() || !(found->second.stamp == stamp) || !found->second.hasStatus) return false;
  found->second.lastUse = ++d.uses;
  *status = found->second.status;
  return true;
}

// Shares the entry with the sorted view of the same path and stamp, so keeping one leaves the
// other in place.
void KeepDerivedStatus(xml::XmlDocument* document, const FolderStatus& status) {
  std::string path;
  FileStamp stamp;
  if (!derivedKey(document, path, stamp)) return;
  DerivedState& d = derivedState();
  std::vector<xml::XmlDocument*> dropped;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    DerivedEntry& entry = entryFor(d, path, stamp, dropped);
    entry.status = status;
    entry.hasStatus = true;
    trimDerived(d, dropped);
  }
  releaseAll(dropped);
}

void ForgetDerivedIndexData() {
  DerivedState& d = derivedState();
  std::vector<xml::XmlDocument*> dropped;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    for (auto& [path, entry] : d.entries) dropView(d, entry, dropped);
    d.entries.clear();
  }
  releaseAll(dropped);
}

void ApplyIndexCacheBudget() { budget(); }

void SetKeptViewElementLimit(int64_t elements) {
  if (elements < 0) elements = viewElementsOf(IndexCacheMegabytes());
  budget().viewElements.store(elements);
  TrimDerivedIndexData();
}

void TrimDerivedIndexData() {
  DerivedState& d = derivedState();
  std::vector<xml::XmlDocument*> dropped;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    trimDerived(d, dropped);
  }
  releaseAll(dropped);
}

size_t KeptSortedViewElements() {
  DerivedState& d = derivedState();
  std::lock_guard<std::mutex> guard(d.lock);
  // A negative total would turn into a huge number when cast to size_t, hence the floor of zero.
  return static_cast<size_t>(std::max<int64_t>(d.elements, 0));
}

size_t KeptSnapshotMessageLimit() { return budget().snapshotMessages; }

MutexHandle IndexCacheMutex() {
  CacheState& state = cacheState();
  std::call_once(state.made, [&] { state.mutex = OpenOrCreateMutex(nullptr); });
  return state.mutex;
}

StoreIndexCache& IndexCache() { return cacheState().cache; }

// Folder "Inbox" of mailbox "mb" at "po" with identity 42 gives "[po][mb][Inbox][42]".
bool FolderCacheKey(const char* postoffice, const char* mailbox, const char* folderPath, long identity,
                    std::span<char> key) {
  return formatKey(key, "[%s][%s][%s][%ld]", text(postoffice), text(mailbox), text(folderPath), identity);
}

bool ItemCacheKey(const char* postoffice, const char* mailbox, const char* folderPath, const char* itemId,
                  long identity, std::span<char> key) {
  return formatKey(key, "[%s][%s][%s][%s][%ld]", text(postoffice), text(mailbox), text(folderPath), text(itemId),
                   identity);
}

STOREINDEXTYPE* FindCachedIndex(StoreThreadState* state) {
  if (!state || !state->CacheKey[0]) return nullptr;
  MutexHandle mutex = IndexCacheMutex();
  int waited = WaitForMutex(mutex, -1);
  if (waited != WAIT_ACQUIRED) {
    // An abandoned wait still leaves this thread owning the mutex, so it is given back before the
    // call reports failure.
    if (waited == WAIT_ABANDONED_RESULT) ReleaseMutexHandle(mutex);
    return nullptr;
  }
  auto found = IndexCache().find(state->CacheKey);
  STOREINDEXTYPE* index = found == IndexCache().end() ? nullptr : found->second;
  ReleaseMutexHandle(mutex);
  return index;
}

int AttachThreadIndex(StoreThreadState* state) {
  // The mutex isn't taken here: the caller's hold has to span the search and the insertion, or two
  // threads could change the map at once.
  if (!state || !state->CacheKey[0]) return 0;
  StoreIndexCache& cache = IndexCache();
  auto found = cache.find(state->CacheKey);
  if (found != cache.end()) {
    state->Index = found->second;
    return 2;
  }
  auto* index = new (std::nothrow) STOREINDEXTYPE{};
  if (!index) return 0;
  StoreIndexInit(index);
  cache[state->CacheKey] = index;
  index->ReferenceCount += 1;
  state->Index = index;
  return 1;
}

int ReleaseStoreIndexFromThread(StoreThreadState* state) {
  if (!state) return 0;
  if (!state->Index) return 1;
  MutexHandle mutex = IndexCacheMutex();
  int waited = WaitForMutex(mutex, -1);
  if (waited != WAIT_ACQUIRED) {
    printf("ReleaseStoreIndexFromThread::Mutext Failure\n");
    if (waited == WAIT_ABANDONED_RESULT) ReleaseMutexHandle(mutex);
    return 0;
  }
  STOREINDEXTYPE* index = state->Index;
  // The count is changed under the library mutex; only the call that brings it below one takes the
  // record out of the map and frees it.
  index->ReferenceCount -= 1;
  if (index->ReferenceCount < 1) {
    StoreIndexCache& cache = IndexCache();
    auto found = cache.find(state->CacheKey);
    if (found == cache.end() || found->second != index) {
      // The key changed since the record was attached: find it by value, so
      // the map never keeps a freed record.
      for (found = cache.begin(); found != cache.end() && found->second != index; ++found) {
      }
    }
    if (found != cache.end()) cache.erase(found);
    {
      // Waits until whoever is using the record's documents has finished. The inner block unlocks
      // before the lock's map entry is erased and the record deleted.
      CachedRecordLock held(index);
      StoreIndexRelease(index);
    }
    {
      CacheState& c = cacheState();
      std::lock_guard<std::mutex> guard(c.recordLocksGuard);
      // Locks are found by address, and a later record may be allocated at this one's address;
      // without the erase it would inherit the old mutex, and the map would keep entries of freed
      // records.
      c.recordLocks.erase(index);
    }
    delete index;
    state->Index = nullptr;
  }
  ReleaseMutexHandle(mutex);
  return 1;
}

}  // namespace zv::store

namespace zv::store {

// Makes the record's mutex on first use. The guard of the map is let go before waiting, so a
// thread blocked on one record doesn't hold up locks on others. The mutex is recursive, so a
// thread may nest locks on the same record; a null index locks nothing.
CachedRecordLock::CachedRecordLock(STOREINDEXTYPE* index) {
  if (!index) return;
  CacheState& c = cacheState();
  {
    std::lock_guard<std::mutex> guard(c.recordLocksGuard);
    auto& slot = c.recordLocks[index];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    mutex_ = slot;
  }
  mutex_->lock();
}

CachedRecordLock::~CachedRecordLock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace zv::store
