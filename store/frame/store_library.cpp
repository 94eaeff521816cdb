// Library start-up, the thread entry points and the memory exports.
#include "store/frame/store_library.h"

#include <cstdlib>
#include <mutex>

#include "common/remote_admin.h"
#include "store/frame/thread_state.h"
#include "store/index/index_cache.h"
#include "store/index/index_record.h"

namespace zv::store {
namespace {

struct LibraryState {
  std::mutex lock;
  bool started = false;
  StoreProcessSettings settings;
};

LibraryState& library() {
  static LibraryState* state = new LibraryState;
  return *state;
}

}  // namespace

int StoreLibrary_Init() {
  StoreProcessSettings settings = ReadProcessSettings();
  {
    LibraryState& state = library();
    std::lock_guard<std::mutex> guard(state.lock);
    state.settings = std::move(settings);
    state.started = true;
  }
  // thread_local slots need no allocation; the mutex is made once.
  return IndexCacheMutex() ? 1 : 0;
}

void EnsureStoreLibrary() {
  LibraryState& state = library();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.started) return;
  }
  StoreLibrary_Init();
}

StoreProcessSettings CurrentSettings() {
  EnsureStoreLibrary();
  LibraryState& state = library();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.settings;
}

int StoreLibrary_UnInit() {
  if (StoreThreadState* state = ExistingThreadState()) {
    state->CurrentFolderItem.Node = nullptr;
    if (state->Index) StoreIndexRelease(state->Index);
  }
  if (FolderListCache* lists = ExistingFolderListCache()) lists->Counter = 0;
  ThreadFindPosition() = nullptr;
  RemoteAdmin_Close();
  // The library mutex stays: another thread may still be holding or waiting
  // for it, and a second mutex made later would let two threads into the
  // cache at once.
  return 1;
}

int StoreLibrary_ThreadInit() { return 1; }

int StoreLibrary_ThreadRelease() { return ReleaseThreadState(); }

void* Memory_Allocate(int32_t size) {
  if (size < 0) return nullptr;
  return malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

int Memory_Free(void* block) {
  free(block);
  return 1;
}

}  // namespace zv::store
