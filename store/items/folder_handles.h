// The handle API: a thread opens a folder (or one item) and then works on
// its items by property name, without index records of its own. The open
// folder and the current item live in the thread's StoreThreadState; the
// folder's index record comes from the process's StoreIndexCache under a
// key that holds the thread's identity, so no two threads share a record.
// Messages are handled here, the other kinds through item_kinds.h.
#pragma once

#include <cstdint>

namespace zv::store {

constexpr int32_t kAttachWithoutLoading = 200;

// 1 opened; 2 already open under the same key, or attached without loading
// (mode 200); 0 failed.
int StoreFolder_Open(const char* postoffice, const char* mailbox, const char* folderPath, int32_t kind,
                     int32_t mode);
int StoreFolder_OpenItem(const char* postoffice, const char* mailbox, const char* folderPath, const char* itemId,
                         int32_t kind);
int StoreFolder_Close();
int StoreFolder_Save();
int Store_Save();
int StoreFolder_CreateItem(const char* itemId);
int StoreFolder_SelectItem(const char* itemId);
int StoreFolder_DeleteItem(const char* itemId);
int StoreFolder_FindFirstItem();
int StoreFolder_FindNextItem();
int StoreFolder_FindClose();

// 2 value returned (free it with StoreItem_FreeProperty or Memory_Free);
// 1 known but no conversion (value null); -1 unknown name or no stored
// value; 0 no folder, or a kind without a property table.
int StoreItem_GetProperty(const char* name, void** value, int32_t* size);
// name is the index element's name for messages. 1; 0 when no folder is
// open or the value cannot be set.
int StoreItem_SetProperty(const char* itemId, const char* name, const char* value);
int StoreItem_FreeProperty(void* value);
int StoreItem_SaveToStore();
// The value type of a property name for a kind (see the source for the
// tables searched); 1 or 0 for a name no table knows.
int StoreItemProperty_GetType(const char* name, int32_t kind);

}  // namespace zv::store
