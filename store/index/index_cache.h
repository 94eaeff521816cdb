// The process-wide cache of open folder indexes that the handle API shares:
// cache key -> index record. Every key ends with the calling thread's
// identity, so each thread works on records of its own; the map and the
// reference counts are guarded by the library mutex IndexCacheMutex.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "store/api/folder_status.h"
#include "store/frame/mutex_wrappers.h"
#include "store/frame/thread_state.h"
#include "store/index/store_records.h"

namespace zv::store {

using StoreIndexCache = std::map<std::string, STOREINDEXTYPE*>;

// The library mutex, made when it is missing. Process-local.
MutexHandle IndexCacheMutex();
// The cache; touch it only while holding IndexCacheMutex.
StoreIndexCache& IndexCache();

// "[po][mailbox][folder][identity]" and "[po][mailbox][folder][item][identity]".
// False (key empty) when the key would not fit key, nor the thread state's
// 1024 bytes: a cut key could lose the identity and so be shared between
// threads.
bool FolderCacheKey(const char* postoffice, const char* mailbox, const char* folderPath, long identity,
                    std::span<char> key);
bool ItemCacheKey(const char* postoffice, const char* mailbox, const char* folderPath, const char* itemId,
                  long identity, std::span<char> key);

// The record under the thread's key, or null.
STOREINDEXTYPE* FindCachedIndex(StoreThreadState* state);
// Caller holds IndexCacheMutex. 2 when the key was present (the thread's
// index becomes that record), 1 when a new record was made, 0 without a key
// or memory.
int AttachThreadIndex(StoreThreadState* state);
// 1 done (or no index held), 0 for a null state or a failed wait.
int ReleaseStoreIndexFromThread(StoreThreadState* state);

// What is derived from an index document while it equals its file (the
// sorted view, the folder status), kept per file path and stamp: a save or
// any other new content gives the file a new stamp, and a document changed
// since it was read or written is never looked up, so both are rebuilt
// exactly when the content changes. A view is handed to one record at a
// time and taken back only while unchanged.
// A kept view of the document (one reference for the caller), or null.
xml::XmlDocument* TakeSortedView(xml::XmlDocument* document, int32_t* length);
// Keeps a view just built from the document, when it equals its file.
void KeepSortedView(xml::XmlDocument* document, xml::XmlDocument* view, int32_t length);
// Drops every kept view and status.
void ForgetDerivedIndexData();
bool FindDerivedStatus(xml::XmlDocument* document, FolderStatus* status);
void KeepDerivedStatus(xml::XmlDocument* document, const FolderStatus& status);

// What the process keeps of index files that nobody holds follows the
// `Index Cache Size` setting: the parsed documents, the sorted views and
// the shared message lists (snapshots) share its budget. The first call
// applies it; loading an index calls it.
void ApplyIndexCacheBudget();
// The sorted-view elements kept of index files (negative: the budget's
// quarter, the default); what no longer fits goes at once.
void SetKeptViewElementLimit(int64_t elements);
// Drops the least recently used views the budget has no room for: called
// when an index file is no longer pinned, so that its view counts again.
void TrimDerivedIndexData();
size_t KeptSortedViewElements();
// Message lists cost about 200 bytes a message (its entry, id and flags).
constexpr size_t kSnapshotMessagesPerMegabyte = 1024;
// The number of messages the shared lists of unheld folders may hold.
size_t KeptSnapshotMessageLimit();

// Held while a record's documents are used: by its own thread in the handle
// calls, and by Store_Save, which saves every thread's records. Take it
// after the library mutex, never before.
class CachedRecordLock {
 public:
  explicit CachedRecordLock(STOREINDEXTYPE* index);
  ~CachedRecordLock();
  CachedRecordLock(const CachedRecordLock&) = delete;
  CachedRecordLock& operator=(const CachedRecordLock&) = delete;

 private:
  std::shared_ptr<std::recursive_mutex> mutex_;
};

}  // namespace zv::store
