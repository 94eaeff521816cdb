// _DIRSIZE.TMP and the cached folder status exports.
#include "store/api/folder_caches.h"

#include <string>

#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/index/fixed_record.h"
#include "store/index/scan_settings.h"

namespace zv::store {
namespace {

// Sets path only when the folder resolves; on false the caller has no file to touch.
bool statusPath(const char* postoffice, const char* mailbox, const char* folderPath, std::string& path) {
  std::string directory;
  if (!ResolveFolderDirectory(postoffice, mailbox, folderPath, directory)) return false;
  path = zv::path::join(directory, kFolderStatusFileName);
  return true;
}

}  // namespace

// Zero means success here, the reverse of the status functions below.
int WriteFolderSizeCache(const std::string& folderDirectory, int kilobytes) {
  std::string text = std::to_string(kilobytes);
  // A cache any scan writes again: replaced whole, not waited for on the disk.
  return zv::path::writeCacheFileAtomic(zv::path::join(folderDirectory, kFolderSizeFileName), text) ? 0 : 1;
}

int GetCachedStatus(const char* postoffice, const char* mailbox, const char* folderPath, FolderStatus* status) {
  if (!status) return 0;
  std::string path;
  if (!statusPath(postoffice, mailbox, folderPath, path)) return 0;
  // Asked after the names are resolved, so a refused name still answers 0 while reading is off.
  // The 1 returned here leaves the caller's record as it was, so it should hold usable values
  // before the call.
  if (!GetScanSettings().cachedStatusRead) return 1;
  return ReadFixedRecordFile(path.c_str(), status);
}

int SetCachedStatus(const char* postoffice, const char* mailbox, const char* folderPath,
                    const FolderStatus* status) {
  if (!status) return 0;
  std::string path;
  if (!statusPath(postoffice, mailbox, folderPath, path)) return 0;
  // The setting that switches reading off isn't asked here: the record is still written.
  return WriteFixedRecordFile(path.c_str(), status);
}

}  // namespace zv::store
