// StoreIndex_SaveAndClose.
#include "store/index/index_save.h"

#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "store/api/folder_status.h"
#include "store/api/mail_layout.h"
#include "store/files/flag_files.h"
#include "store/frame/store_log.h"
#include "store/index/fixed_record.h"
#include "store/index/index_document.h"

namespace zv::store {

int StoreIndex_SaveAndClose(STOREINDEXTYPE* index, int save, int keepOpen, IndexLockHandle* lockHandle) {
  if (!index) return 1;
  // The folder of the record, mapped as the handle API maps it.
  if (!index->FolderDirectory[0]) {
    std::string mapped;
    if (!FolderRuleDirectory(index->Postoffice, index->Mailbox, index->FolderPath, mapped) ||
        !CopyPathField(index->FolderDirectory, mapped))
      return 1;  // no lock can have been taken on a refused path
  }
  std::string directory = index->FolderDirectory;
  std::string lockPath = zv::path::join(directory, kIndexLockFileName);
  std::string indexPath = zv::path::join(directory, kIndexFileName);

  if (save != 0) {
    StoreLog(8, "StoreIndex_SaveAndClose::Committing Index for folder %s", index->FolderDirectory);
    if (SaveIndexFile(index->FolderIndex, indexPath)) {
      WriteFolderStatusFile(directory, index->FolderIndex);
      StoreLog(8, "StoreIndex_SaveAndClose::SetCacheDetailsToFile for folder %s", index->FolderDirectory);
    } else {
      StoreLog(8,
               "StoreIndex_SaveAndClose::Failed to commit index for folder %s. Folder will be marked as dirty.",
               index->FolderDirectory);
      WriteDirtyFlag(directory);
    }
  }
  if (!ReleaseIndexLock(lockPath, keepOpen, lockHandle)) printf("Unable to remove blocking file\n");
  return 1;
}

}  // namespace zv::store
