// Dirty and notify flag files.
#include "store/flag_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/paths.h"
#include "store/index_document.h"
#include "store/store_paths.h"

namespace zv::store {
namespace {

std::atomic<int> notifyPauseMs{1000};

// Deletes every file of the directory that matches the pattern; true when one went.
bool deleteMatching(const std::string& directory, const char* pattern) {
  bool deleted = false;
  for (const zv::path::DirEntry& entry : zv::path::list(directory, pattern)) {
    if (entry.isDirectory) continue;
    if (zv::path::removeFile(zv::path::join(directory, entry.name))) deleted = true;
  }
  return deleted;
}

}  // namespace

void SetNotifyFlagPause(int milliseconds) { notifyPauseMs.store(milliseconds); }

int ClearDirtyFlags(const std::string& directory, int /*endsWithSeparator*/) {
  if (directory.empty()) return 0;
  if (deleteMatching(directory, "_*.DTY")) return 1;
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
