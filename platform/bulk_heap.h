// A heap of its own for large structures whose end is known (the parsed
// folder indexes): what the hooks below allocate on a thread inside a
// BulkHeapScope comes from one jemalloc arena, which is destroyed, with the
// allocator's records of it, once nothing allocated there is left. A block
// that stays keeps the arena (its free pages are still purged). Without
// jemalloc (the sanitizer build) there is no such heap: the hooks are the
// C library's, and a scope does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::memory {

// True when the program allocates through jemalloc and the heap can be had.
bool BulkHeapAvailable();

// While it lives, the hooks on this thread allocate from the bulk heap
// (scopes nest). Holds off the heap's destruction (DropBulkHeapIfEmpty
// does nothing on a thread inside one).
class BulkHeapScope {
 public:
  BulkHeapScope();
  ~BulkHeapScope();
  BulkHeapScope(const BulkHeapScope&) = delete;
  BulkHeapScope& operator=(const BulkHeapScope&) = delete;
};

// Allocation hooks for a library that takes its own (malloc, realloc, free
// and strdup forms). Outside a scope they allocate as malloc does; freeing
// never keeps the block in the thread's cache, so that nothing of the bulk
// heap waits in a cache for a later flush.
void* BulkHeapMalloc(size_t size);
void* BulkHeapRealloc(void* block, size_t size);
void BulkHeapFree(void* block);
char* BulkHeapStrdup(const char* text);

// Destroys the heap's arena when nothing allocated in it is live (the next
// scope makes another); true when it did. Called by ReturnFreedMemory;
// nothing is done while a scope is open (on any thread).
bool DropBulkHeapIfEmpty();

// Bytes allocated in the heap and not freed; 0 while there is none.
size_t BulkHeapLiveBytes();
// How many times the heap's arena was destroyed.
uint64_t BulkHeapDrops();

}  // namespace zv::memory
