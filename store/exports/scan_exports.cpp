// ZVAISP exports of the folder scan and the cached folder status.
#include <cstdint>

#include "platform/export.h"
#include "store/api/folder_caches.h"
#include "store/exports/guarded.h"
#include "store/index/folder_scan.h"

using zv::store::exports::Guarded;

ZV_EXTERN_C int ScanFolders(const char* folderDirectory, int32_t newIndex, int32_t removeRecent) {
  return Guarded(0, [&] { return zv::store::ScanFolders(folderDirectory, newIndex, removeRecent); });
}

ZV_EXTERN_C int GetCachedStatus(const char* postoffice, const char* mailbox, const char* folderPath,
                                FolderStatus* status) {
  return Guarded(0, [&] { return zv::store::GetCachedStatus(postoffice, mailbox, folderPath, status); });
}

ZV_EXTERN_C int SetCachedStatus(const char* postoffice, const char* mailbox, const char* folderPath,
                                const FolderStatus* status) {
  return Guarded(0, [&] { return zv::store::SetCachedStatus(postoffice, mailbox, folderPath, status); });
}
