// The store library's frame: start-up (process settings and the library
// mutex), the per-thread entry points and the memory that callers and the
// library hand each other. The library starts itself on first use when the
// host never calls StoreLibrary_Init; a thread's state is made on first use
// and released when the thread ends.
#pragma once

#include <cstdint>

#include "store/api/store_settings.h"

namespace zv::store {

int StoreLibrary_Init();
// For the calling thread: drops its current item and its index record's
// documents, clears its folder list counter and its find position. 1.
int StoreLibrary_UnInit();
int StoreLibrary_ThreadInit();
int StoreLibrary_ThreadRelease();

// Blocks that either side frees with Memory_Free (the C heap).
void* Memory_Allocate(int32_t size);
int Memory_Free(void* block);

// The settings of the last StoreLibrary_Init (run now when there was none).
StoreProcessSettings CurrentSettings();
void EnsureStoreLibrary();

}  // namespace zv::store
