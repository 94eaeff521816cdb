// Dirty and notify flag files.
#include "store/flag_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <time.h>

#include "platform/paths.h"
#include "store/file_replace.h"
#include "store/index_document.h"
#include "store/store_paths.h"

namespace zv::store {
namespace {

std::atomic<int> notifyPauseMs{1000};

// Directories whose last listing found no dirty flag, by the stamp the
// directory had before that listing. A flag made since changes the
// directory's modification time, unless it came within the same tick of a
// coarse clock: so a listing is only noted when it began well after the
// directory's time, and a time that near is listed again each time.
constexpr int64_t kClockMarginNs = 2'000'000'000;
constexpr size_t kCleanDirectoriesLimit = 4096;

struct CleanDirectories {
  std::mutex lock;
  std::unordered_map<std::string, FileStamp> stamps;
};

CleanDirectories& cleanDirectories() {
  static CleanDirectories* state = new CleanDirectories;  // used until the process ends
  return *state;
}

int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t modifiedNs(const FileStamp& stamp) { return stamp.modifiedSeconds * 1'000'000'000 + stamp.modifiedNanoseconds; }

}  // namespace

void SetNotifyFlagPause(int milliseconds) { notifyPauseMs.store(milliseconds); }

int ClearDirtyFlags(const std::string& directory, int /*endsWithSeparator*/) {
  if (directory.empty()) return 0;
  const FileStamp stamp = StampOfPath(directory);
  CleanDirectories& clean = cleanDirectories();
  bool listed = true;
  if (stamp.valid) {
    std::lock_guard<std::mutex> guard(clean.lock);
    auto found = clean.stamps.find(directory);
    if (found != clean.stamps.end()) {
      if (found->second == stamp)
        listed = false;
      else
        clean.stamps.erase(found);
    }
  }
  if (listed) {
    const int64_t began = nowNs();
    bool seen = false;
    bool deleted = false;
    for (const zv::path::DirEntry& entry : zv::path::list(directory, "_*.DTY")) {
      if (entry.isDirectory) continue;
      seen = true;
      if (zv::path::removeFile(zv::path::join(directory, entry.name))) deleted = true;
    }
    if (deleted) return 1;
    if (!seen && stamp.valid && began - modifiedNs(stamp) >= kClockMarginNs) {
      std::lock_guard<std::mutex> guard(clean.lock);
      if (clean.stamps.size() >= kCleanDirectoriesLimit) clean.stamps.clear();
      clean.stamps[directory] = stamp;
    }
  }
  // The index as the store writes it answers without listing the folder for
  // another spelling.
  if (zv::path::exists(zv::path::join(directory, kIndexFileName))) return 0;
  return zv::path::exists(zv::path::join(directory, "_INDEX.XML")) ? 0 : 1;
}

int ClearFolderDirtyFlags(const char* postoffice, const char* mailbox, const char* folderPath) {
  std::string directory;
  if (!ResolveFolderDirectory(postoffice, mailbox, folderPath, directory)) return 0;
  bool empty = !folderPath || !*folderPath;
  return ClearDirtyFlags(directory, empty ? 1 : 0);
}

int FlagFolderForNotify(const char* postoffice, const char* mailbox, const char* folderPath) {
  std::string directory;
  if (ResolveFolderDirectory(postoffice, mailbox, folderPath, directory))
    zv::path::writeFileAtomic(zv::path::join(directory, kNotifyFlagFileName), kFlagFileText);
  printf("Folder=%s::Folder Flagged to notify clients\n", folderPath ? folderPath : "");
  return 1;
}

int TakeNotifyFlags(const char* postoffice, const char* mailbox, const char* folderPath) {
  std::string directory;
  if (!ResolveFolderDirectory(postoffice, mailbox, folderPath, directory)) return 0;
  bool found = false;
  for (const zv::path::DirEntry& entry : zv::path::list(directory, "_*.NFY")) {
    if (entry.isDirectory) continue;
    found = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(notifyPauseMs.load()));
    zv::path::removeFile(zv::path::join(directory, entry.name));
  }
  return found ? 1 : 0;
}

int HasActivityFile(const std::string& directory) {
  return zv::path::exists(zv::path::join(directory, "_activity.tab")) ? 1 : 0;
}

}  // namespace zv::store
