// A thread that waits for work gives back the stack pages its last work
// touched.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/freed_memory.h"
#include "test_support.h"

namespace {

// Resident pages of the calling thread's stack.
size_t residentStackPages() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* lowest = nullptr;
  size_t size = 0;
  pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(size / page);
  if (::mincore(lowest, size, resident.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

// Touches about that many bytes of stack below the caller.
__attribute__((noinline)) void touchStack(size_t bytes) {
  volatile char* block = static_cast<volatile char*>(__builtin_alloca(bytes));
  for (size_t i = 0; i < bytes; i += 512) block[i] = 1;
}

TEST(ThreadMemory, AWaitingThreadGivesBackTheStackItsWorkTouched) {
  size_t touched = 0, after = 0, again = 0;
  std::thread worker([&] {
    touchStack(size_t{1} << 20);
    touched = residentStackPages();
    zv::memory::ReturnThreadMemory();
    after = residentStackPages();
    // The stack still works, and fills again as it is used.
    touchStack(size_t{256} << 10);
    again = residentStackPages();
  });
  worker.join();
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_GE(touched, (size_t{1} << 20) / page);
  EXPECT_LE(after, (size_t{64} << 10) / page);
  EXPECT_GE(again, (size_t{256} << 10) / page);
}

}  // namespace
