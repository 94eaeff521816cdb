// The index cache, its keys and the attach and release of thread records.
#include "store/index_cache.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "store/index_record.h"

namespace zv::store {
namespace {

// Shares one STOREINDEXTYPE between threads that name the same folder. A key is formatted from the
// folder's names, FindCachedIndex looks it up, AttachThreadIndex creates the record when the map
// has none, and ReleaseStoreIndexFromThread counts down and frees it at zero. IndexCacheMutex
// covers the map and the counts; AttachThreadIndex does not take it, so its caller must hold it.
// CachedRecordLock separately serialises the work on a single record.
constexpr size_t kKeySize = 1024;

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
bool formatKey(std::span<char> key, const char* format, ...) {
  if (key.empty()) return false;
  size_t room = std::min(key.size(), kKeySize);
  va_list args;
  va_start(args, format);
  int length = vsnprintf(key.data(), room, format, args);
  va_end(args);
  // A cut key is refused because two long paths could share the same first part and so one record.
  // With 1024 bytes the longest key is 1023 characters. On failure the key is left empty, which
  // the lookups take as no key.
  if (length < 0 || static_cast<size_t>(length) >= room) {
    key[0] = '\0';
    return false;
  }
  return true;
}

const char* text(const char* value) { return value ? value : ""; }

}  // namespace

MutexHandle IndexCacheMutex() {
  CacheState& state = cacheState();
  std::call_once(state.made, [&] { state.mutex = OpenOrCreateMutex(nullptr); });
  return state.mutex;
}

StoreIndexCache& IndexCache() { return cacheState().cache; }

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
    // An abandoned mutex still passes to the waiter, so it is released before giving up.
    if (waited == WAIT_ABANDONED_RESULT) ReleaseMutexHandle(mutex);
    return nullptr;
  }
  auto found = IndexCache().find(state->CacheKey);
  STOREINDEXTYPE* index = found == IndexCache().end() ? nullptr : found->second;
  ReleaseMutexHandle(mutex);
  return index;
}

int AttachThreadIndex(StoreThreadState* state) {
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
      // Waits for a thread still working on the record. The cache mutex is held here, so code that
      // holds a record lock must not wait for the cache mutex, or both threads block.
      CachedRecordLock held(index);
      StoreIndexRelease(index);
    }
    {
      CacheState& c = cacheState();
      std::lock_guard<std::mutex> guard(c.recordLocksGuard);
      // A later record may get the same address and must not inherit this one's mutex.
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

CachedRecordLock::CachedRecordLock(STOREINDEXTYPE* index) {
  if (!index) return;
  CacheState& c = cacheState();
  {
    std::lock_guard<std::mutex> guard(c.recordLocksGuard);
    auto& slot = c.recordLocks[index];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    mutex_ = slot;
  }
  // Locked after recordLocksGuard is dropped, so waiting for one busy record does not hold up the
  // others. The shared pointer keeps the mutex alive even if its map entry is erased meanwhile.
  mutex_->lock();
}

CachedRecordLock::~CachedRecordLock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace zv::store
