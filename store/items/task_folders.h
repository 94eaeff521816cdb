// Task folders: a mailbox's Tasks folder keeps its tasks in the folder
// index itself (never rebuilt from the item files), with one item file per
// task holding a few headers and the body. Loading that index, the task
// property names, and what saving and deleting a task do to its file and
// its element.
#pragma once

#include <cstdint>

#include "store/index/store_records.h"
#include "store/items/item_properties.h"

namespace zv::store {

// The folder's index document (one reference for the caller): empty when a
// change flag was set and `_index.xml` is gone, else the file's; null when
// it cannot be had. reuse keeps a document the record already holds.
StoreDocumentPointer TaskIndex_Get(STOREINDEXTYPE* index, bool reuse);

// The task property map; 1 known. entry->Location is 1 for the body.
int Task_MapProperty(const char* name, PropertyMapEntry* entry);
int Task_GetProperty(StoreItemRecord* item, const char* name, void** value, int32_t* size);
int Task_SetProperty(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* name,
                     const char* value);
int Task_Save(StoreItemRecord* item);
int Task_Delete(STOREINDEXTYPE* index, StoreItemRecord* item);

}  // namespace zv::store
