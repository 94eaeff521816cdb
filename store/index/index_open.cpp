// Paths, open, scan, reload, save and commit of an index record.
#include <cstdio>
#include <string>

#include "platform/paths.h"
#include "store/api/file_replace.h"
#include "store/api/mail_layout.h"
#include "store/files/delivered_counters.h"
#include "store/files/dos_time.h"
#include "store/files/flag_files.h"
#include "store/frame/store_log.h"
#include "store/index/folder_scan.h"
#include "store/index/index_cache.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_load.h"
#include "store/index/index_record.h"
#include "store/index/last_uid.h"
#include "store/index/store_index.h"
#include "store/items/item_kinds.h"

namespace zv::store {
namespace {

void nullWarning(const char* operation) { printf("WARNING!: StoreIndex is NULL when passed to %s\n", operation); }

// The index of a contacts, calendar or tasks folder: a missing file is
// made by the kind's scan (a mail scan would index its item files as
// messages), and a kind that makes none starts empty.
xml::XmlDocument* loadKindIndex(STOREINDEXTYPE* index) {
  // An index that is there but unreadable fails the open: saving an empty
  // one over it would lose what it records.
  xml::XmlDocument* document = index->FolderIndex;
  const std::string file = zv::path::join(index->FolderDirectory, kIndexFileName);
  if (!zv::path::exists(zv::path::resolve(file))) StoreIndex_Scan(index);
  if (!zv::path::exists(zv::path::resolve(file))) return CreateEmptyIndex(document) ? document : nullptr;
  return LoadIndexFile(document, file) == 1 ? document : nullptr;
}

}  // namespace

int StoreIndex_SetPaths(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("StoreIndex_SetPaths");
    return 0;
  }
  if (index->FolderDirectory[0]) return 1;
  std::string directory;
  if (!FolderRuleDirectory(index->Postoffice, index->Mailbox, index->FolderPath, directory)) return 0;
  return CopyPathField(index->FolderDirectory, directory) ? 1 : 0;
}

int StoreIndex_Scan(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("StoreIndex_Scan");
    return 0;
  }
  // Contacts are scanned from their cards, calendars rebuilt from their
  // buckets; a tasks index is the only record of its tasks.
  if (IsMessageKind(index->Kind))
    ScanFolders(index->FolderDirectory, 0, 0);
  else if (const ItemKindOperations* kind = ItemKindOperationsFor(index->Kind); kind && kind->ScanFolder)
    kind->ScanFolder(index);
  return 1;
}

int StoreIndex_Open(STOREINDEXTYPE* index, int mode) {
  if (!index) {
    StoreLog(8, "StoreIndex_Open::WARNING!: StoreIndex is NULL when passed to StoreIndex_Open on folder ");
    return 0;
  }
  if (!index->FolderDirectory[0] && !StoreIndex_SetPaths(index)) return 0;
  std::string directory = index->FolderDirectory;
  bool rescanned = false;
  int32_t stamp = 0;
  if (mode == ZV_STOREINDEX_REINDEX) {
    StoreIndex_Scan(index);
    StoreLog(8, "StoreIndex_Open::Performing StoreIndex_Scan(ZV_STOREINDEX_REINDEX) on folder %s", directory.c_str());
    rescanned = true;
  } else {
    if (mode == ZV_STOREINDEX_CHECKDIRTY) {
      int changed = ClearDirtyFlags(directory, 0);
      std::string mailboxDirectory;
      if (!changed && MailboxDirectoryOfFolder(directory.c_str(), mailboxDirectory))
        changed = TakeDeliveredCount(mailboxDirectory, static_cast<std::string*>(nullptr));
      if (changed) {
        StoreIndex_Scan(index);
        StoreLog(8, "StoreIndex_Open::Performing StoreIndex_Scan(ZV_STOREINDEX_CHECKDIRTY) on folder %s",
                 directory.c_str());
        rescanned = true;
      }
    }
    if (!rescanned) {
      // One look at the file: its time, and whether it is still the one the
      // document was read from or written to (a document of no file is
      // judged by the time alone).
      const FileStamp now = StampOfPath(zv::path::join(directory, kIndexFileName));
      const uint32_t time = now.valid ? DosDateTimeOf(static_cast<time_t>(now.modifiedSeconds)) : 0;
      stamp = time == 0 ? -1 : static_cast<int32_t>(time);
      const FileStamp* loaded = index->FolderIndex ? index->FolderIndex->OriginStamp() : nullptr;
      if (index->IndexTime == stamp && index->FolderIndex && (!loaded || *loaded == now)) {
        StoreLog(9, "StoreIndex_Open::Using cached index for folder %s", directory.c_str());
        return 2;
      }
    }
  }

  StoreIndexRelease(index);
  xml::XmlDocumentRef made(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!made) return 0;
  SetIndexDocument(index->FolderIndex, made.get());
  index->Dirty = 0;
  index->IndexSize = 0;
  if (!(IsMessageKind(index->Kind) ? LoadFolderIndex(index->FolderIndex, directory, 0) : loadKindIndex(index))) {
    SetIndexDocument(index->FolderIndex, nullptr);
    StoreDebug("StoreIndex_Open::Error Opening Store Index");
    return 0;
  }
  StoreLog(9, "StoreIndex_Open::Loaded index for folder %s", directory.c_str());
  // The size of the file the document was read from, else a look at it.
  const FileStamp* read = index->FolderIndex->OriginStamp();
  index->IndexSize = !read ? IndexFileSize(directory)
                           : read->size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(read->size);
  // The kept status of an unchanged file already counts the items.
  FolderStatus kept;
  index->FolderLength = FindDerivedStatus(index->FolderIndex, &kept)
                            ? kept.Messages
                            : xml::CountChildNodes(index->FolderIndex->DocumentElement());
  // After a rescan the next open loads again.
  index->IndexTime = rescanned ? 0 : stamp;
  index->LastUID = static_cast<int32_t>(GetLastUid(index->FolderIndex));
  if (!StoreIndex_Sort(index)) return 0;
  if (index->IndexLength != index->FolderLength) {
    char text[128];
    snprintf(text, sizeof text, "Warning:: Folder Index Mismatch: FolderLen=%ld, IndexLen=%ld",
             static_cast<long>(index->FolderLength), static_cast<long>(index->IndexLength));
    StoreDebug(text);
  }
  return 1;
}

int StoreIndex_Get(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("StoreIndex_Get");
    return 0;
  }
  ForgetAllNodes(index);
  xml::XmlDocument* loaded = nullptr;
  if (IsMessageKind(index->Kind)) {
    loaded = LoadFolderIndex(index->FolderIndex, index->FolderDirectory, 0);
  } else if (const ItemKindOperations* kind = ItemKindOperationsFor(index->Kind); kind && kind->LoadIndex) {
    xml::XmlDocumentRef document(kind->LoadIndex(index));
    SetIndexDocument(index->FolderIndex, document.get());
    loaded = document.get();
  }
  if (!loaded) SetIndexDocument(index->FolderIndex, nullptr);
  return 1;
}

int StoreIndex_Save(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("StoreIndex_Save");
    return 0;
  }
  if (!index->FolderIndex || !index->FolderDirectory[0]) return 0;
  return SaveIndexFile(index->FolderIndex, zv::path::join(index->FolderDirectory, kIndexFileName));
}

int StoreIndex_Commit(STOREINDEXTYPE* index) {
  if (!index) {
    nullWarning("StoreIndex_Commit");
    return 0;
  }
  if (index->Dirty == 1) {
    // A failed save leaves the changes marked, so the next commit tries again.
    if (StoreIndex_Save(index)) index->Dirty = 0;
    StoreLog(8, "StoreIndex_Commit::Committing Index for folder %s", index->FolderDirectory);
  }
  return 1;
}

int StoreIndex_GetItem(STOREINDEXTYPE* index, const char* itemId, StoreItemRecord* item) {
  if (!index) {
    nullWarning("StoreIndex_GetItem");
    return 0;
  }
  if (const ItemKindOperations* kind = ItemKindOperationsFor(index->Kind); kind && kind->GetItem)
    return kind->GetItem(index, itemId, item);
  return 1;
}

}  // namespace zv::store
