// Where the folder and item operations hand over to the code of an item
// kind. Messages (kind 0, and every kind outside 1 to 3) are handled by the
// index and handle code itself; contacts (1), appointments (2) and tasks (3)
// bring their operations (contact_items.cpp, calendar_folders.cpp,
// task_folders.cpp). Tests may put other operations in a kind's place.
#pragma once

#include <cstdint>
#include <string>

#include "store/index/store_records.h"
#include "store/items/item_properties.h"

namespace zv::store {

struct ItemKindOperations {
  // StoreIndex_Scan of the folder: brings `_index.xml` in line with what
  // the kind keeps its items in.
  int (*ScanFolder)(STOREINDEXTYPE* index) = nullptr;
  // StoreIndex_Get: the folder's index document with one reference for the
  // caller, or null.
  StoreDocumentPointer (*LoadIndex)(STOREINDEXTYPE* index) = nullptr;
  // StoreFolder_OpenItem: loads the item into the record.
  int (*GetItem)(STOREINDEXTYPE* index, const char* itemId, StoreItemRecord* item) = nullptr;
  // StoreItem_GetProperty and StoreItem_SetProperty for the current item.
  int (*GetProperty)(STOREINDEXTYPE* index, StoreItemRecord* item, const char* name, void** value,
                     int32_t* size) = nullptr;
  int (*SetProperty)(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* name,
                     const char* value) = nullptr;
  // Writes the item's file (StoreItem_SaveToStore, folder saves).
  int (*SaveItem)(StoreItemRecord* item) = nullptr;
  // Deletes the item (its node selected, its paths set).
  int (*DeleteItem)(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId) = nullptr;
  // The kind's property table; 1 found.
  int (*LookupProperty)(const char* name, PropertyMapEntry* entry) = nullptr;
};

extern const ItemKindOperations kContactItemKind;
extern const ItemKindOperations kAppointmentItemKind;
extern const ItemKindOperations kTaskItemKind;

// operations must stay valid for the life of the process; null puts the
// kind's own operations back.
void SetItemKindOperations(int32_t kind, const ItemKindOperations* operations);
// The operations of kinds 1 to 3, or null.
const ItemKindOperations* ItemKindOperationsFor(int32_t kind);
inline bool IsMessageKind(int32_t kind) { return kind < 1 || kind > 3; }

}  // namespace zv::store
