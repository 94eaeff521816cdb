// The scan's header read-ahead: a bounded window of headers read by a few
// threads, taken by the scan in list order.
#include "store/index/header_read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <utility>

#include "platform/bulk_heap.h"
#include "platform/parallel.h"
#include "store/api/message_lines.h"

namespace zv::store {
namespace {

// The readers make their elements in one heap and fault in its pages in one
// process: past four, each more costs more in waits on its locks than it
// reads, on a busy machine in time as well as in CPU.
constexpr unsigned kDefaultThreads = 4;
// Fewer files than this are read by the scan itself.
constexpr size_t kLeastFiles = 64;
// Headers read ahead of the scan at most.
constexpr size_t kWindow = 1024;
// Threads waiting for room are woken once the scan has taken this many
// more (not for each: a wake is a system call), half a smaller window.
constexpr size_t kWakeEvery = 64;
// Positions a reading thread claims at once.
constexpr size_t kClaimAtOnce = 8;

std::atomic<unsigned> threadLimit{0};
std::atomic<size_t> windowLimit{0};

size_t window() {
  const size_t limit = windowLimit.load();
  return limit == 0 ? kWindow : limit;
}

}  // namespace

unsigned HeaderReadAheadThreads(size_t files) {
  if (files < kLeastFiles) return 0;
  unsigned limit = threadLimit.load();
  if (limit == 0) limit = kDefaultThreads;
  if (limit <= 1) return 0;
  // The cores this process may run on, not all the machine's.
  const unsigned cores = zv::parallel::usableCores();
  unsigned threads = std::min(limit, cores > 1 ? cores : 2u);
  return static_cast<unsigned>(std::min<size_t>(threads, files / (kLeastFiles / 2)));
}

void SetHeaderReadAheadLimit(unsigned threads) { threadLimit.store(threads); }

void SetHeaderReadAheadWindow(size_t headers) { windowLimit.store(headers); }

HeaderReadAhead::HeaderReadAhead(std::string folder, uint32_t folderKey,
                                 std::vector<const zv::path::DirEntry*> files, unsigned threads,
                                 std::vector<char> inserted, bool statFirst)
    : folder_(std::move(folder)), key_(folderKey), files_(std::move(files)), inserted_(std::move(inserted)),
      statFirst_(statFirst), slots_(std::min(files_.size(), window())) {
  folderFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  try {
    // Each opens and closes many files: with a file table of its own.
    for (unsigned i = 0; i < threads && !files_.empty(); ++i)
      threads_.emplace_back([this] {
        zv::parallel::ownFileTable();
        // The elements made here join the scan's index.
        const zv::memory::BulkHeapScope bulk;
        const MessageLineReader::ThreadBuffer buffer;
        work();
      });
  } catch (...) {
    // Fewer threads (or none: every header is then read by the scan).
  }
  if (threads_.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
}

HeaderReadAhead::~HeaderReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  roomChanged_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  if (folderFd_ >= 0) ::close(folderFd_);
}

int HeaderReadAhead::openToRead(const std::string& name) const {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return -1;
  // As the header parse opens it: the access time left alone where the
  // process may ask so.
  int fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

void HeaderReadAhead::work() {
  // A few positions claimed at once and handed over together: a lock and
  // a wake for each file cost more than its read.
  struct Read {
    HeaderAhead header;
    zv::path::DirEntry stated;
    bool there = true;
    bool ok = true;
  };
  std::vector<Read> reads(kClaimAtOnce);
  for (;;) {
    size_t first, count;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A position a window past the first one the scan still holds waits.
      auto room = [&] { return stopping_ || claimed_ >= files_.size() || claimed_ < released_ + slots_.size(); };
      if (!room()) {
        ++roomWaiters_;
        roomChanged_.wait(lock, room);
        --roomWaiters_;
      }
      if (stopping_ || claimed_ >= files_.size()) return;
      first = claimed_;
      count = std::min({kClaimAtOnce, files_.size() - claimed_, released_ + slots_.size() - claimed_});
      claimed_ += count;
    }
    for (size_t k = 0; k < count; ++k) {
      const size_t item = first + k;
      Read& read = reads[k];
      read.there = read.ok = true;
      read.stated = zv::path::DirEntry{};
      try {
        const zv::path::DirEntry* file = files_[item];
        int opened = -1;
        if (statFirst_) {
          const std::string& name = file->name;
          // Opened first and stat'ed open: the name is looked up once.
          if (folderFd_ >= 0) opened = openToRead(name);
          if (opened >= 0 && (!zv::path::statOpen(opened, name, read.stated) || read.stated.isDirectory)) {
            read.there = false;
            ::close(opened);
            opened = -1;
          } else if (opened < 0) {
            // Gone again since the listing (or a folder): nothing to read.
            read.there = (folderFd_ >= 0 ? zv::path::statIn(folderFd_, name, read.stated)
                                         : zv::path::stat(zv::path::join(folder_, name), read.stated)) &&
                         !read.stated.isDirectory;
          }
          read.stated.name = name;
          file = &read.stated;
        }
        if (read.there)
          ReadHeaderAhead(folder_, *file, key_, &read.header, folderFd_, item < inserted_.size() && inserted_[item],
                          opened);
        else
          read.header = HeaderAhead{};
      } catch (...) {
        read.ok = false;
      }
    }
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t k = 0; k < count; ++k) {
        Slot& slot = slots_[(first + k) % slots_.size()];
        slot.header = std::move(reads[k].header);
        slot.stated = std::move(reads[k].stated);
        slot.there = reads[k].there;
        slot.item = first + k;
        slot.ok = reads[k].ok;
      }
      wake = scanWaitsFor_ >= first && scanWaitsFor_ < first + count;
    }
    // Only the scan waits for a slot, and only for the one it takes next.
    if (wake) readyChanged_.notify_one();
  }
}

const HeaderAhead* HeaderReadAhead::Take(const zv::path::DirEntry* file) {
  bool statedHere = false;
  const zv::path::DirEntry* stated = nullptr;
  return Take(file, &stated, &statedHere);
}

const HeaderAhead* HeaderReadAhead::Take(const zv::path::DirEntry* file, const zv::path::DirEntry** stated,
                                         bool* statedHere) {
  *stated = nullptr;
  *statedHere = false;
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ >= files_.size() || files_[taken_] != file) return nullptr;
  const size_t item = taken_++;
  if (threads_.empty()) return nullptr;
  // The header handed over last is done with.
  released_ = item;
  // Sooner than a window's worth, or the scan would wait for a header no
  // thread may read yet.
  const size_t every = slots_.size() > 1 ? std::min(kWakeEvery, slots_.size() / 2) : 0;
  if (roomWaiters_ > 0 && released_ >= wokenAt_ + every) {
    wokenAt_ = released_;
    lock.unlock();
    roomChanged_.notify_all();
    lock.lock();
  }
  Slot& slot = slots_[item % slots_.size()];
  if (slot.item != item) {
    scanWaitsFor_ = item;
    readyChanged_.wait(lock, [&] { return slot.item == item; });
    scanWaitsFor_ = SIZE_MAX;
  }
  if (statFirst_ && slot.ok) {
    *statedHere = true;
    if (!slot.there) return nullptr;
    *stated = &slot.stated;
  }
  return slot.ok ? &slot.header : nullptr;
}

}  // namespace zv::store
