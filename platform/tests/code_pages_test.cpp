// A process gone idle gives back the pages of its code and constant data
// it touched; what it changed stays as it was.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/freed_memory.h"
#include "test_support.h"

// A megabyte of constant data in the program's file: 1, 2, 3, 4 over and over.
asm(".pushsection .rodata\n"
    ".balign 4096\n"
    ".globl zvCodePagesTestConstants\n"
    ".hidden zvCodePagesTestConstants\n"
    "zvCodePagesTestConstants:\n"
    ".rept 262144\n"
    ".byte 1, 2, 3, 4\n"
    ".endr\n"
    ".popsection\n");
extern "C" const unsigned char zvCodePagesTestConstants[];

namespace {

constexpr size_t kConstantBytes = size_t{1} << 20;

// Data the program changes, and pointers the loader relocated (made
// read-only after).
unsigned char changed[size_t{64} << 10];
int twice(int n) { return 2 * n; }
int thrice(int n) { return 3 * n; }
const char* const names[] = {"first", "second"};
int (*const operations[])(int) = {twice, thrice};

// Pages of [from, from + bytes) mapped in the process now.
size_t presentPages(const void* from, size_t bytes) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t count = 0;
  const uintptr_t first = reinterpret_cast<uintptr_t>(from) / page;
  for (uintptr_t p = first; p < first + bytes / page; ++p) {
    uint64_t entry = 0;
    if (::pread(fd, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) == sizeof entry)
      count += (entry >> 63) & 1;
  }
  ::close(fd);
  return count;
}

unsigned long sumOfConstants() {
  unsigned long sum = 0;
  const volatile unsigned char* bytes = zvCodePagesTestConstants;
  for (size_t i = 0; i < kConstantBytes; ++i) sum += bytes[i];
  return sum;
}

TEST(CodePages, AnIdleProcessGivesBackItsConstantPagesAndKeepsWhatItChanged) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t pages = kConstantBytes / page;
  const unsigned long expected = (1 + 2 + 3 + 4) * (kConstantBytes / 4);
  for (size_t i = 0; i < sizeof changed; ++i) changed[i] = static_cast<unsigned char>(i * 7 + 1);

  EXPECT_EQ(sumOfConstants(), expected);
  EXPECT_EQ(presentPages(zvCodePagesTestConstants, kConstantBytes), pages);
  zv::memory::ReturnCodePages();
  // The kernel maps the neighbours of a page it faults in (the constants
  // beside it, used meanwhile): some may be back already.
  EXPECT_LE(presentPages(zvCodePagesTestConstants, kConstantBytes), pages / 8);

  // Read again from the file, as they were.
  EXPECT_EQ(sumOfConstants(), expected);
  EXPECT_EQ(presentPages(zvCodePagesTestConstants, kConstantBytes), pages);
  size_t differing = 0;
  for (size_t i = 0; i < sizeof changed; ++i) differing += changed[i] != static_cast<unsigned char>(i * 7 + 1);
  EXPECT_EQ(differing, 0u);
  const char* const* volatile table = names;
  EXPECT_EQ(std::string(table[1]), "second");
  int (*const* volatile calls)(int) = operations;
  EXPECT_EQ(calls[0](5), 10);
  EXPECT_EQ(calls[1](5), 15);
}

}  // namespace
