// Per-thread state of the store: the thread's StoreThreadState (what it last
// opened, its key in the index cache, its current item), its folder list
// cache and its find position. Everything is thread_local and made on first
// use; a thread that ends gives its index record back and frees the rest, as
// StoreLibrary_ThreadRelease does.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "store/index/store_records.h"

namespace zv::store {

// The running item enumeration of the handle API: the elements selected
// when it started, and the next one to hand out.
struct ItemFindList {
  std::vector<struct _xmlNode*> nodes;
  size_t next = 0;
};

struct StoreThreadState {
  char Postoffice[1024];
  char Mailbox[1024];
  char FolderPath[1024];
  char CacheKey[1024];  // the thread's key in the StoreIndexCache; empty when none
  StoreItemRecord CurrentFolderItem;
  ItemFindList* FindList;  // the running item enumeration of the handle API, or null
  STOREINDEXTYPE* Index;
  long Identity;  // unique among the process's threads, never reused
};

// Directory path -> that directory's subfolder names (sorted, no duplicates),
// with the thread's enumeration counter.
struct FolderListCache {
  int32_t Counter = 0;
  std::map<std::string, std::vector<std::string>> Lists;
};

// The calling thread's state, made (zero-filled, no index, item kind -1) when
// it has none; null only when memory runs out.
StoreThreadState* GetThreadState();
StoreThreadState* TLSStoreIndex_Init();
// The state when the thread has one, else null (nothing is made).
StoreThreadState* ExistingThreadState();

FolderListCache* GetFolderListCache();
FolderListCache* ExistingFolderListCache();

// The find position of the appointment and message-item enumerations.
void*& ThreadFindPosition();

// Gives the thread's index record back to the cache and frees its state and
// folder list cache. 1.
int ReleaseThreadState();
// Ends the thread's item enumeration and forgets its current item's node.
void ForgetThreadItem(StoreThreadState* state);

}  // namespace zv::store
