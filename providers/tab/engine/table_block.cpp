// Block files: exclusive creation, an advisory lock held by the live holder,
// release, stale take-over and the readers' wait.
#include "providers/tab/engine/table_block.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "common/event_report.h"
#include "common/files.h"
#include "platform/change_batch.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "providers/tab/engine/poll_wait.h"
#include "providers/tab/engine/table_batch.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_timeouts.h"

namespace zv::tab {

namespace {

// A block file younger than this may belong to a writer that has created it
// and not yet locked it, so it is never taken for a dead holder's.
constexpr std::chrono::seconds kFreshBlock{1};

// Blocks held by threads of this process whose callers keep no handle, by
// block file and holding thread.
using KeptBlockKey = std::pair<std::string, std::thread::id>;
std::mutex keptMutex;
std::map<KeptBlockKey, int> keptBlocks;

void keepBlock(const std::string& path, int fd) {
  std::lock_guard lock(keptMutex);
  auto [slot, inserted] = keptBlocks.try_emplace(KeptBlockKey{path, std::this_thread::get_id()}, fd);
  if (!inserted) {
    ::close(slot->second);  // a block this thread never released
    slot->second = fd;
  }
}

// The block this thread keeps for `path`, taken out of the list; -1 when none.
int takeKeptBlock(const std::string& path) {
  std::lock_guard lock(keptMutex);
  auto found = keptBlocks.find(KeptBlockKey{path, std::this_thread::get_id()});
  if (found == keptBlocks.end()) return -1;
  int fd = found->second;
  keptBlocks.erase(found);
  return fd;
}

void setLastErrorFromErrno(int err) { zv::path::setLastError(zv::path::win32Error(err)); }

// Creates the block file exclusively and locks it. -1 with errno on failure.
int createBlockFile(const std::string& path) { return zv::lockfile::create(path, zv::path::kOwnerFileMode); }

using zv::lockfile::Removal;

// A removal that did not happen leaves its reason as the last error.
Removal withLastError(Removal result) {
  if (result == Removal::Live)
    setLastErrorFromErrno(EBUSY);
  else if (result == Removal::Failed)
    setLastErrorFromErrno(errno);
  return result;
}

// Release with the removal's own result, so a take-over can tell a block that
// went away by itself from one that could not be removed. `ownFd` is the
// caller's own block, or -1 for somebody else's.
Removal releaseBlock(std::string_view table, const std::string& path, int ownFd) {
  PollWait wait(uint64_t{ReadTableTimeout(TableTimeout::UnBlock)} + 1);
  Removal result;
  for (;;) {
    result = withLastError(ownFd >= 0 ? zv::lockfile::removeHeld(ownFd, path)
                                      : zv::lockfile::removeStale(path, kFreshBlock));
    if (result != Removal::Failed || wait.expired()) break;
    wait.step();
  }
  if (ownFd >= 0) ::close(ownFd);  // only now: a held block is never seen unlocked

  if (result == Removal::Live || result == Removal::Failed) {
    uint32_t readDeadlock = ReadTableTimeout(TableTimeout::ReadDeadlock);
    if (GetFileAge(path.c_str(), 6) > static_cast<int64_t>(readDeadlock))
      ReportTableEvent(EVENTLOG_INFORMATION_TYPE_CODE, ZV_EVENT_GENERAL,
                       "A deadlock or permissions problem occured when attempting to remote the block for " +
                           std::string(table) + ".");
  }
  return result;
}

void holdBlock(const std::string& path, int fd, TableBlock* handle, bool keep) {
  if (keep && handle != nullptr)
    handle->fd = fd;
  else
    keepBlock(path, fd);
}

}  // namespace

int AcquireTableBlock(std::string_view table, TableBlock* handle, bool keep) {
  if (handle != nullptr) handle->fd = -1;
  // A writer of its own on a table of this thread's batch: the batch's
  // changes of it are applied first, so it never waits for itself.
  if (zv::batch::IsOpen()) YieldTableToCaller(TableFilePath(table, ".TAB"), true);
  std::string path = TableFilePath(table, ".BLK");
  uint32_t writeWait = ReadTableTimeout(TableTimeout::WriteWait);

  PollWait wait(uint64_t{writeWait} + 1);
  for (;;) {
    int fd = createBlockFile(path);
    if (fd >= 0) {
      holdBlock(path, fd, handle, keep);
      return 1;
    }
    if (errno != EEXIST) {
      // A missing folder or a permission problem does not go away by waiting.
      setLastErrorFromErrno(errno);
      ReportTableAccessError(path);
      return 0;
    }
    if (wait.expired()) break;
    wait.step();
  }

  zv::path::setLastError(zv::path::win32Error(EEXIST));
  ReportTableEvent(EVENTLOG_ERROR_TYPE_CODE, ZV_EVENT_GENERAL, "Timed out waiting to block for " + std::string(table) + ".");
  uint32_t writeDeadlock = ReadTableTimeout(TableTimeout::WriteDeadlock);
  if (GetFileAge(path.c_str(), 6) <= static_cast<int64_t>(writeDeadlock)) return 0;

  Removal removal = releaseBlock(table, path, -1);
  if (removal == Removal::Removed || removal == Removal::Gone) {
    int fd = createBlockFile(path);
    if (fd < 0) return 0;
    holdBlock(path, fd, handle, keep);
    return 1;
  }
  ReportTableEvent(EVENTLOG_ERROR_TYPE_CODE, ZV_EVENT_DETAIL, "Failed to remove block for " + std::string(table) + ".");
  return 0;
}

int ReleaseTableBlock(std::string_view table, TableBlock* handle) {
  // Every change of a table is made under its block: what read spans took
  // as checked is looked at again.
  zv::reg::ReadSpan::noteWrite();
  std::string path = TableFilePath(table, ".BLK");
  int ownFd = -1;
  if (handle != nullptr && handle->fd >= 0) {
    ownFd = handle->fd;
    handle->fd = -1;
  }
  if (ownFd < 0) ownFd = takeKeptBlock(path);
  return releaseBlock(table, path, ownFd) == Removal::Removed ? 1 : 0;
}

int IsTableBlocked(std::string_view table) {
  return ::access(TableFilePath(table, ".BLK").c_str(), F_OK) == 0 ? 1 : 0;
}

void WaitForTableUnblocked(std::string_view table) {
  if (zv::batch::IsOpen()) {
    // This thread's own batch holds the block: its reads see the batch.
    const std::string tablePath = TableFilePath(table, ".TAB");
    if (HeldTableOf(tablePath) != nullptr) return;
    YieldTableToCaller(tablePath, false);
  }
  if (!IsTableBlocked(table)) return;
  PollWait wait(uint64_t{ReadTableTimeout(TableTimeout::ReadWait)} + 1);
  while (IsTableBlocked(table)) {
    if (wait.expired()) {
      // Never this thread's own block: only a holder that is gone loses it.
      releaseBlock(table, TableFilePath(table, ".BLK"), -1);
      return;
    }
    wait.step();
  }
}

void DropTableBlock(std::string_view table, TableBlock* handle) {
  zv::reg::ReadSpan::noteWrite();
  if (handle != nullptr && handle->fd >= 0) {
    ::close(handle->fd);
    handle->fd = -1;
    return;
  }
  int fd = takeKeptBlock(TableFilePath(table, ".BLK"));
  if (fd >= 0) ::close(fd);
}

}  // namespace zv::tab
