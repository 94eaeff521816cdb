// Items of an open folder as the handle API sees them: a StoreItemRecord
// whose node is the item's ELEMENT in the folder document. Selecting and
// creating elements, setting a named child's text (which marks the item
// with a ZV_STATUS child until its folder is saved), reading values by
// element name, and saving or deleting items through their kind.
#pragma once

#include <cstdint>

#include "store/index/store_records.h"

namespace zv::store {

constexpr const char* kChangeMarkerName = "ZV_STATUS";

// Node null, reserved and kind 0, texts empty.
void ClearItemRecord(StoreItemRecord* item);
// The index's names where the item has none; the index's kind for kind -1.
void CopyIndexNamesToItem(const STOREINDEXTYPE* index, StoreItemRecord* item);
// 1 when the folder index has the id (the item's node becomes it).
int SelectItemElement(StoreItemRecord* item, STOREINDEXTYPE* index, const char* itemId);
// Selects the id, or appends a new ELEMENT with that ID. 1 (also for an
// empty id, which creates nothing).
int CreateItemElement(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId);
// Sets the text of the item element's child elementName (made when
// missing), marks the index dirty and the item changed. 0 without an item
// element, or for a name that is no XML element name.
int SetItemElementText(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* elementName,
                       const char* value);
// "!NAME": the item's kind in decimal; "@NAME": the item element's
// attribute; other names: the text of the child of that name. Cut to size.
// 1 when there is such a value.
int ReadItemValue(const StoreItemRecord* item, const char* elementName, char* buffer, int32_t size);
// The same in a new block (malloc) of the text's length plus one.
int ReadItemValueAlloc(const StoreItemRecord* item, const char* elementName, char** value, int32_t* length);

// Writes the item through its kind (messages live in the index alone). 1.
int SaveItem(StoreItemRecord* item);
// Selects the id and deletes the item through its kind. 1.
int DeleteItem(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId);
// When dirty: every item marked changed loses its mark and is saved, then
// the index is committed. 1.
int SaveFolderItems(STOREINDEXTYPE* index);

}  // namespace zv::store
