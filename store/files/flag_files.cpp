// Dirty and notify flag files.
#include "store/files/flag_files.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>


#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/api/message_file_listing.h"
#include "store/index/index_document.h"

namespace zv::store {
namespace {

std::atomic<int> notifyPauseMs{1000};

}  // namespace

void SetNotifyFlagPause(int milliseconds) { notifyPauseMs.store(milliseconds); }

int ClearDirtyFlags(const std::string& directory, int /*endsWithSeparator*/) {
  if (directory.empty()) return 0;
  // The kept listing of the flags answers without reading a folder of
  // thousands of messages again; the files this service writes beside them
  // (status, activity) do not make it stale.
  zv::path::Seen seen;
  const std::string folder = zv::path::resolve(directory, seen);
  const MessageFileList flags = ListMessageFiles(folder, "_*.DTY", seen.exists ? &seen.info : nullptr);
  bool deleted = false;
  for (const MessageFile& flag : *flags.Files)
    if (zv::path::removeFile(zv::path::join(folder, flag.Name))) deleted = true;
  if (deleted) return 1;
  // The index as the store writes it answers without listing the folder;
  // a missing one is looked for under every spelling by one listing.
  return zv::path::exists(zv::path::join(folder, kIndexFileName)) ? 0 : 1;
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
