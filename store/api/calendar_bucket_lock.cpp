// The lock and commit protocol of the calendar buckets. The lock file
// <Bucket>.BLK is a platform lock file kept by the holding thread until it
// lets go; a dead holder's is taken over at once, and a waiter that gives up
// removes the file only when its holder is gone.
// Time-outs are counts of one-second steps read afresh at every check.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "common/settings/reader.h"
#include "common/settings/tables/providers.h"
#include "platform/lock_file.h"
#include "platform/paths.h"
#include "store/api/calendar_buckets.h"
#include "store/frame/store_library.h"

namespace zv::store {
namespace {

namespace providers = zv::settings::providers;

void WaitOneStep() { std::this_thread::sleep_for(std::chrono::seconds(1)); }

// Locks this thread holds: path -> open, flocked descriptor.
thread_local std::map<std::string, int> heldLocks;

// Takes the lock file (a dead holder's at once); false while a live holder has it.
bool TryCreateLock(const std::string& lockPath) {
  int fd = -1;
  const zv::lockfile::Take taken = zv::lockfile::take(lockPath, 0600, fd);
  if (taken != zv::lockfile::Take::Taken && taken != zv::lockfile::Take::TookOver) return false;
  auto old = heldLocks.find(lockPath);
  if (old != heldLocks.end()) ::close(old->second);
  heldLocks[lockPath] = fd;
  return true;
}

// 1 removed, 0 gone already, -1 held by a live holder or not removable.
int TryRemoveLock(const std::string& lockPath) {
  zv::lockfile::Removal result;
  auto own = heldLocks.find(lockPath);
  if (own != heldLocks.end()) {
    result = zv::lockfile::release(own->second, lockPath);
    heldLocks.erase(own);
  } else {
    result = zv::lockfile::removeStale(lockPath);
  }
  switch (result) {
    case zv::lockfile::Removal::Removed:
      return 1;
    case zv::lockfile::Removal::Gone:
      return 0;
    case zv::lockfile::Removal::Live:
    case zv::lockfile::Removal::Failed:
      break;
  }
  return -1;
}

bool RetryStep(const zv::settings::Setting& timeout, uint32_t attemptsDone, uint32_t extra) {
  return attemptsDone < zv::settings::readNumber(timeout) + extra;
}

}  // namespace

std::string CalendarBucketPath(const std::string& relativeName, const char* extension) {
  return zv::path::resolve(relativeName + extension);
}

int CalendarBucket_IsBlocked(const std::string& relativeName) {
  return zv::path::exists(CalendarBucketPath(relativeName, ".BLK")) ? 1 : 0;
}

int CalendarBucket_Unblock(const std::string& relativeName) {
  const std::string lockPath = CalendarBucketPath(relativeName, ".BLK");
  for (uint32_t attempts = 1;; ++attempts) {
    int removed = TryRemoveLock(lockPath);
    if (removed >= 0) return removed;
    if (!RetryStep(providers::UnBlockTimeout, attempts, 1)) break;
    WaitOneStep();
  }
  std::printf("Unable to remove blocking file %s\n", lockPath.c_str());
  std::fflush(stdout);
  return 0;
}

int CalendarBucket_Block(const std::string& relativeName) {
  const std::string lockPath = CalendarBucketPath(relativeName, ".BLK");
  for (uint32_t attempts = 1;; ++attempts) {
    if (TryCreateLock(lockPath)) return 1;
    if (!RetryStep(providers::WriteWaitTimeout, attempts, 1)) break;
    WaitOneStep();
  }
  // Stale: removed only when its holder is gone.
  if (!CalendarBucket_Unblock(relativeName) && CalendarBucket_IsBlocked(relativeName)) return 0;
  return TryCreateLock(lockPath) ? 1 : 0;
}

void CalendarBucket_WaitUnblocked(const std::string& relativeName) {
  uint32_t waited = 0;
  while (CalendarBucket_IsBlocked(relativeName)) {
    if (waited > zv::settings::readNumber(providers::ReadWaitTimeout)) {
      CalendarBucket_Unblock(relativeName);
      return;
    }
    WaitOneStep();
    ++waited;
  }
}

int CalendarBucket_Commit(const std::string& relativeName) {
  const std::string bucket = CalendarBucketPath(relativeName, ".CAL");
  const std::string backup = CalendarBucketPath(relativeName, ".BAK");
  const std::string temporary = CalendarBucketPath(relativeName, ".TMP");
  if (!CalendarBucket_IsBlocked(relativeName) && zv::path::exists(backup))
    zv::path::copyFile(backup, CalendarBucketPath(relativeName, ".OLD"));
  if (zv::path::exists(bucket)) zv::path::copyFile(bucket, backup);
  // Renamed over the old bucket, never deleting it first, so a failed move
  // leaves the old contents in place.
  bool moved = false;
  for (uint32_t attempts = 1;; ++attempts) {
    if (zv::path::moveReplace(temporary, bucket)) {
      moved = true;
      break;
    }
    uint32_t error = zv::path::lastError();
    if (error == 2 || error == 3) break;
    if (!RetryStep(providers::ApplyTimeout, attempts, 2)) break;
    WaitOneStep();
  }
  if (zv::path::exists(temporary)) zv::path::removeFile(temporary);
  CalendarBucket_Unblock(relativeName);
  return moved ? 1 : 0;
}

}  // namespace zv::store
