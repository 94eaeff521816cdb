// The folder tree of a postoffice: a mailbox's folders are directories below
// its mailbox directory, public folders below PUBROOT, the postoffice's
// contact folders below VCFROOT. A StoreFolderRecord names one folder by its
// parent folder path and its own name:
//   "\" or "/" (or "")        the mailbox's top level
//   "Inbox", "\Inbox/Sub"     a mailbox folder
//   "Public", "Public/<path>" a public folder (while public folders are on)
//   "$VCFROOT[/<path>]"       the postoffice's contact root
// Creating, removing, moving and copying folders marks the parent's
// subfolder list dirty (folder_list.h); the find calls list a folder's
// subfolders from that list. Every name and path component passes
// zv::names and must stay below its root; otherwise the call fails (0)
// before any file is touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

struct StoreFolderRecord {
  char Mailbox[512];
  char Postoffice[512];
  char FolderPath[1024];  // the parent folder
  char Name[512];         // the folder's own name; what the find calls return
  int32_t Reserved;
  int32_t UnreadCount;   // set by StoreFolderGet
  int32_t NewCount;
  int32_t MessageCount;
};

}  // extern "C"

static_assert(sizeof(StoreFolderRecord) == 2576);
static_assert(offsetof(StoreFolderRecord, Postoffice) == 512);
static_assert(offsetof(StoreFolderRecord, FolderPath) == 1024);
static_assert(offsetof(StoreFolderRecord, Name) == 2048);
static_assert(offsetof(StoreFolderRecord, UnreadCount) == 2564);
static_assert(offsetof(StoreFolderRecord, MessageCount) == 2572);

namespace zv::store {

// The directory the folder path names (the name is not used). 0 when refused.
int StoreFolderDirectory(const StoreFolderRecord& record, std::string& directory);

int StoreFolderAdd(const StoreFolderRecord& record);
int StoreFolderGet(StoreFolderRecord& record);
int StoreFolderRemove(const StoreFolderRecord& record);
int StoreFolderEdit(const StoreFolderRecord& oldRecord, const StoreFolderRecord& newRecord);
int StoreFolderCopy(const StoreFolderRecord& source, const StoreFolderRecord& destination);
int StoreFolderFindFirst(StoreFolderRecord& record);
int StoreFolderFindNext(StoreFolderRecord& record);
int StoreFolderFindClose(const StoreFolderRecord& record);

// MS-DOS date and time of the folder's `_index.xml` (0 while `_CHANGE.DTY`
// is there, or when missing) and of its `_folder.xml`.
uint32_t StoreFolder_GetContentsModificationDate(const StoreFolderRecord& record);
uint32_t StoreFolder_GetHierarchyModificationDate(const StoreFolderRecord& record);
// Takes the mailbox's delivered counters: the highest, all of them deleted.
int StoreGetDeliveredMessageCount(const StoreFolderRecord& record);

}  // namespace zv::store
