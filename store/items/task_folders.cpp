// Task folders: the folder's `_index.xml` is the record of its tasks and is
// never rebuilt from the item files; properties map to element children (or
// to the item file's body), and saving writes the task's item file.
#include "store/items/task_folders.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/files/flag_files.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/store_index.h"
#include "store/items/item_elements.h"
#include "store/items/item_files.h"
#include "store/items/item_kinds.h"

namespace zv::store {
namespace {

// STARDATE (sic) is the element name the index files carry.
constexpr PropertyRow kTaskProperties[] = {
    {"PR_SUBJECT", "SUBJECT", 8, 8},
    {"PR_IMPORTANCE", "IMPORTANCE", 7, 1},
    {"PR_STATUS", "STATUS", 7, 1},
    {"PR_MESSAGE_ATTACHMENTS", "ATTACHMENTS", 7, 1},
    {"PR_MESSAGE_MESSAGE_SIZE", "SIZE", 7, 1},
    {"PR_SENDER_NAME", "SENDERNAME", 8, 8},
    {"PR_SENDER_EMAIL_ADDRESS", "SENDERADDRESS", 8, 8},
    {"PR_ReadStatus", "READ", 7, 1},
    {"PR_StartDate", "STARDATE", 3, 6},
    {"PR_DueDate", "DUEDATE", 3, 6},
    {"PR_Mileage", "MILEAGE", 8, 8},
    {"PR_Company", "COMPANY", 8, 8},
    {"PR_BillingInformation", "BILLING", 8, 8},
    {"PR_PercentComplete", "PERCCOMP", 7, 1},
    {"PR_Complete", "COMPLETE", 7, 1},
    {"PR_TotalWork", "TOTALWORK", 7, 1},
    {"PR_ActualWork", "ACTUALWORK", 7, 1},
    {"PR_BODY", "BODY", 8, 8, 1},
};

// The headers of its own a task's element keeps.
constexpr ItemHeaderField kTaskHeaders[] = {
    {"Subject:", "Subject", "SUBJECT", false},
    {"X-StartDate:", "X-StartDate", "STARDATE", true},
    {"X-DueDate:", "X-DueDate", "DUEDATE", true},
};

StoreDocumentPointer loadTaskIndex(STOREINDEXTYPE* index) { return TaskIndex_Get(index, false); }

int getTaskProperty(STOREINDEXTYPE*, StoreItemRecord* item, const char* name, void** value, int32_t* size) {
  return Task_GetProperty(item, name, value, size);
}

int deleteTaskItem(STOREINDEXTYPE* index, StoreItemRecord* item, const char*) { return Task_Delete(index, item); }

}  // namespace

StoreDocumentPointer TaskIndex_Get(STOREINDEXTYPE* index, bool reuse) {
  if (!index) return nullptr;
  if (reuse && index->FolderIndex) {
    index->FolderIndex->AddRef();
    return index->FolderIndex;
  }
  xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document || !StoreIndex_SetPaths(index)) return nullptr;
  std::string file = zv::path::join(index->FolderDirectory, kIndexFileName);
  bool changed = ClearDirtyFlags(index->FolderDirectory, 0) != 0;
  if (changed && !zv::path::exists(zv::path::resolve(file))) {
    // Nothing is written until the index is saved.
    if (!CreateEmptyIndex(document.get())) return nullptr;
    return document.release();
  }
  if (LoadIndexFile(document.get(), file) != 1) return nullptr;
  return document.release();
}

int Task_MapProperty(const char* name, PropertyMapEntry* entry) {
  return LookupItemIdProperty(name, entry) || LookupPropertyRow(kTaskProperties, name, entry) ? 1 : 0;
}

int Task_GetProperty(StoreItemRecord* item, const char* name, void** value, int32_t* size) {
  return GetMappedItemProperty(item, Task_MapProperty, name, value, size);
}

int Task_SetProperty(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* name,
                     const char* value) {
  return SetMappedItemProperty(index, item, Task_MapProperty, itemId, name, value);
}

int Task_Save(StoreItemRecord* item) {
  std::string path;
  if (!item || !ItemFilePath(item, path)) return 1;
  SaveItemHeaderFile(path, item->Node, kTaskHeaders);
  return 1;
}

int Task_Delete(STOREINDEXTYPE* index, StoreItemRecord* item) {
  if (!item || !item->Node) return 1;
  DeleteItemFile(item);
  RemoveItemElement(index, item);
  return 1;
}

constexpr ItemKindOperations kTaskItemKind = {
    .ScanFolder = nullptr,
    .LoadIndex = loadTaskIndex,
    .GetItem = nullptr,
    .GetProperty = getTaskProperty,
    .SetProperty = Task_SetProperty,
    .SaveItem = Task_Save,
    .DeleteItem = deleteTaskItem,
    .LookupProperty = Task_MapProperty,
};

}  // namespace zv::store
