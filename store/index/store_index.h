// The operations on one open folder index, a caller-owned STOREINDEXTYPE:
// point it at a folder, open it (keeping the loaded document while the file
// is unchanged, after a dirty check, or after a full rescan), build the
// sorted view (one ELEMENT per item in UID order with its position IDX in
// the folder index and SEQ in the view), read and change single elements,
// insert and remove items, save and release. The Direct_StoreIndex_* calls
// wrap one change in a locked open-change-save-close sequence for callers
// that deliver into folders.
//
// Calling order: StoreIndex_Init, fill postoffice, mailbox, folder path and
// kind, StoreIndex_SetPaths, StoreIndex_Open; reads and changes;
// StoreIndex_Save or StoreIndex_Commit; StoreIndex_Release. A record is used
// by one thread at a time; nothing here takes a lock of its own.
#pragma once

#include "store/index/index_lock.h"
#include "store/index/store_item_summary.h"
#include "store/index/store_records.h"
#include "store/xml/xml_document.h"

namespace zv::store {

enum { ZV_STOREINDEX_CACHED = 0, ZV_STOREINDEX_CHECKDIRTY = 1, ZV_STOREINDEX_REINDEX = 2 };

// index_record.h has StoreIndexInit and StoreIndexRelease.
int StoreIndex_SetPaths(STOREINDEXTYPE* index);
// 2 cached document kept, 1 loaded, 0 failed.
int StoreIndex_Open(STOREINDEXTYPE* index, int mode);
int StoreIndex_Scan(STOREINDEXTYPE* index);
int StoreIndex_Sort(STOREINDEXTYPE* index);
int DuplicateDOM(STOREINDEXTYPE* index);
int SortDOM(STOREINDEXTYPE* index);
int StoreIndex_Get(STOREINDEXTYPE* index);
int StoreIndex_Save(STOREINDEXTYPE* index);
// Saves when dirty. 1; a failed save keeps the record dirty.
int StoreIndex_Commit(STOREINDEXTYPE* index);

// 1, or 0 when an element with that ID exists (or the name is refused).
int StoreIndex_InsertItem(STOREINDEXTYPE* index, const char* fileName, int parse);
// 1 removed from FolderIndex, 0 not.
int StoreIndex_RemoveItem(STOREINDEXTYPE* index, const char* itemId);
int RemoveStoreItemByMessageID(xml::XmlDocument* document, const char* itemId);
int GetStoreItemByMessageID(STOREINDEXTYPE* index, const char* itemId, int detail, StoreItemSummary* summary);
int SetStoreItemByMessageID(STOREINDEXTYPE* index, const char* itemId, int part, const StoreItemSummary* summary);
int GetFolderIndexItemIndexBySortedIndexNode(STOREINDEXTYPE* index, xml::XmlNode* sortedElement);
int StoreIndex_GetItem(STOREINDEXTYPE* index, const char* itemId, StoreItemRecord* item);

// Locked access for deliveries: the folder is mapped by the folder rule of
// the handle API (an empty path is the INBOX, "Public..." the public
// folders), a leading separator of the path ignored. indexLoaded (optional)
// tells whether `_index.xml` could be read.
int OpenIndexLocked(STOREINDEXTYPE* index, const char* postoffice, const char* mailbox, const char* folderPath,
                    int keepOpen, IndexLockHandle* lockHandle, bool* indexLoaded = nullptr);
int Direct_StoreIndex_InsertItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                 const char* fileName);
int Direct_StoreIndex_UpdateItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                 const char* itemId, const char* changes);
int Direct_StoreIndex_RemoveItem(const char* postoffice, const char* mailbox, const char* folderPath,
                                 const char* itemId);

}  // namespace zv::store
