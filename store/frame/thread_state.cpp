// thread_local slots of the store and their release at thread end.
#include "store/frame/thread_state.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "store/index/index_cache.h"

namespace zv::store {
namespace {

// Gives each thread one set of slots for its state, its folder list cache and its find position.
// The getters fill an empty slot on first use, while the Existing variants only look.
// ReleaseThreadState frees the state and the folder lists, whether called directly or by the
// slots' destructor at thread end, and a thread that goes on afterwards simply starts with a new
// state.
std::atomic<long> nextIdentity{1};

// Releases what the thread still holds when it ends.
struct ThreadSlots {
  StoreThreadState* state = nullptr;
  FolderListCache* folderLists = nullptr;
  void* findPosition = nullptr;
  ~ThreadSlots() { ReleaseThreadState(); }
};

thread_local ThreadSlots slots;

}  // namespace

StoreThreadState* TLSStoreIndex_Init() {
  auto* state = new (std::nothrow) StoreThreadState{};
  if (!state) {
    fprintf(stderr, "TLSStoreIndex_Init::Unable to allocate STOREINDEXTYPE structure\n");
    return nullptr;
  }
  state->Index = nullptr;
  state->FindList = nullptr;
  state->CurrentFolderItem.Node = nullptr;
  state->CurrentFolderItem.Kind = -1;
  state->CacheKey[0] = '\0';
  state->Identity = nextIdentity.fetch_add(1);
  slots.state = state;
  return state;
}

StoreThreadState* GetThreadState() { return slots.state ? slots.state : TLSStoreIndex_Init(); }

StoreThreadState* ExistingThreadState() { return slots.state; }

FolderListCache* GetFolderListCache() {
  if (!slots.folderLists) slots.folderLists = new (std::nothrow) FolderListCache;
  return slots.folderLists;
}

FolderListCache* ExistingFolderListCache() { return slots.folderLists; }

void*& ThreadFindPosition() { return slots.findPosition; }

void ForgetThreadItem(StoreThreadState* state) {
  if (!state) return;
  state->CurrentFolderItem.Node = nullptr;
  delete state->FindList;
  state->FindList = nullptr;
}

int ReleaseThreadState() {
  if (StoreThreadState* state = slots.state) {
    // Runs while the state and its CacheKey are still intact, since that key is the thread's key
    // in the index cache; clearing or deleting first would lose it.
    ForgetThreadItem(state);
    ReleaseStoreIndexFromThread(state);
    state->CacheKey[0] = '\0';
    delete state;
    // With the slot null, a second call, such as the destructor's after an explicit release, finds
    // nothing to free.
    slots.state = nullptr;
  }
  if (FolderListCache* lists = slots.folderLists) {
    delete lists;
    slots.folderLists = nullptr;
  }
  return 1;
}

}  // namespace zv::store
