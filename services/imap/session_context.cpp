// Session records come straight from the kernel: a fresh anonymous mapping is
// zero already, and its pages are only backed by memory once written, which
// keeps an idle session small. A record that ends is zeroed and kept for the
// next connection instead of being unmapped: unmapping from a process with
// many threads costs a TLB flush on every core, and the next session would
// fault its pages in again. The kept records go once the service is idle.
#include "services/imap/session_context.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include <openssl/crypto.h>

namespace zv::imap {

namespace {

constexpr size_t kRecordBytes = sizeof(Session);
constexpr size_t kSmallestPage = 4096;
constexpr size_t kKeptRecords = 64;

size_t pageSize() {
  static const size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : kSmallestPage;
  }();
  return size;
}

std::mutex spareLock;
void* spares[kKeptRecords];
size_t spareCount = 0;

bool allZero(const unsigned char* bytes, size_t length) {
  return length == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0);
}

// Whether any of the pages from first, not in memory, is out in swap (bit 62
// of its entry in /proc/self/pagemap); true when that cannot be read.
bool anySwapped(const unsigned char* first, size_t pages, size_t page) {
  static const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);  // kept open
  if (pagemap < 0) return true;
  constexpr uint64_t kSwapped = uint64_t{1} << 62;
  uint64_t entries[64];
  uintptr_t at = reinterpret_cast<uintptr_t>(first) / page;
  while (pages > 0) {
    const size_t count = std::min(pages, std::size(entries));
    const auto bytes = static_cast<ssize_t>(count * sizeof entries[0]);
    if (::pread(pagemap, entries, static_cast<size_t>(bytes), static_cast<off_t>(at * sizeof entries[0])) != bytes)
      return true;
    for (size_t i = 0; i < count; ++i)
      if (entries[i] & kSwapped) return true;
    at += count;
    pages -= count;
  }
  return false;
}

// Makes a used record all zero again. Pages in memory are cleared by hand
// (those a session only read are the shared zero page already); the others
// were never written, or are out in swap and are dropped. Dropping costs a
// TLB flush on every core the process runs on, even for pages nothing maps,
// so pages never written are left as they are.
bool zeroRecord(void* memory) {
  const size_t page = pageSize();
  const size_t pages = (kRecordBytes + page - 1) / page;
  unsigned char resident[kRecordBytes / kSmallestPage + 1];
  if (pages > sizeof resident || ::mincore(memory, pages * page, resident) != 0) return false;
  auto* base = static_cast<unsigned char*>(memory);
  size_t i = 0;
  while (i < pages) {
    if (resident[i] & 1) {
      unsigned char* at = base + i * page;
      const size_t length = std::min(page, kRecordBytes - i * page);
      if (!allZero(at, length)) std::memset(at, 0, length);
      ++i;
      continue;
    }
    const size_t first = i;
    while (i < pages && !(resident[i] & 1)) ++i;
    if (anySwapped(base + first * page, i - first, page) &&
        ::madvise(base + first * page, (i - first) * page, MADV_DONTNEED) != 0)
      return false;
  }
  return true;
}

}  // namespace

SessionLogin::~SessionLogin() { OPENSSL_cleanse(Credentials.Password, sizeof Credentials.Password); }

Session* SessionContext_Allocate() {
  void* memory = nullptr;
  {
    std::lock_guard<std::mutex> guard(spareLock);
    if (spareCount > 0) memory = spares[--spareCount];
  }
  if (!memory) {
    memory = ::mmap(nullptr, kRecordBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
  }
  // Default-initialised: the texts and owning members are made, the plain
  // bytes stay the zeroes they are (and their pages untouched).
  return new (memory) Session;
}

void SessionContext_Free(Session* session) {
  if (!session) return;
  // Wipes the login's secret and lets go of what the record owns.
  session->~Session();
  if (zeroRecord(session)) {
    std::lock_guard<std::mutex> guard(spareLock);
    if (spareCount < kKeptRecords) {
      spares[spareCount++] = session;
      return;
    }
  }
  ::munmap(session, kRecordBytes);
}

size_t SessionContext_ReleaseSpares() {
  void* kept[kKeptRecords];
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(spareLock);
    count = spareCount;
    std::copy(spares, spares + count, kept);
    spareCount = 0;
  }
  // The pages a session wrote stay in memory however zero they are.
  for (size_t i = 0; i < count; ++i) ::munmap(kept[i], kRecordBytes);
  return count;
}

}  // namespace zv::imap
