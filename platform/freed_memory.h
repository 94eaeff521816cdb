// Memory the allocator keeps after it was freed, given back to the system;
// what an allocation really takes, for caches bounded by bytes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace zv::memory {

// A program linked with jemalloc has the unused pages of every arena
// purged; with the C library's allocator, its arenas are trimmed when they
// hold more than a megabyte free. Costs a walk of the heap: call it
// when the process goes idle, not per request.
void ReturnFreedMemory();

// What the calling thread holds for itself while it waits for work: the
// allocator's cache of the thread, and the pages its stack touched below
// the caller's frame (they are zero again when next used). A thread created
// by the program only: the main thread's stack grows on demand.
void ReturnThreadMemory();

// How many times ReturnFreedMemory has run: a helper thread that was still
// freeing while it ran can tell, and give back what it freed since.
uint64_t FreedMemoryReturns();

// ReturnFreedMemory once the process has had no such call for the delay,
// on a thread of its own: a process that goes idle many times a second
// (one short session after another) gives its memory back once it stays
// idle, instead of purging and faulting the same pages in again each time.
void ReturnFreedMemorySoon(int delayMilliseconds = 250);

// Runs release (which drops what caches keep), then ReturnFreedMemorySoon,
// once the process has had no such call for the delay: a process that
// stays idle that long gives back what it kept for its next requests too.
// Without a thread to be had, nothing is released.
void ReleaseCachesLater(std::chrono::milliseconds delay, std::function<void()> release);

// True when the program allocates through jemalloc.
bool UsingJemalloc();

// What a request of that many bytes takes from the heap: the allocator
// rounds it up to one of its sizes (0 for 0).
size_t BlockBytes(size_t requested);

// What a std::string holding text takes from the heap besides itself: none
// when the text fits inside the string.
size_t StringBytes(std::string_view text);

}  // namespace zv::memory
