// Item files of calendar and task items: their body is rewritten behind
// the header lines, and item properties are read from the body or from the
// item's index element and converted to the caller's value type.
#pragma once

#include <cstdint>

#include "store/index/store_records.h"
#include "store/items/item_properties.h"

namespace zv::store {

// Writes the item file anew: its header lines, two line ends, then body,
// every line end CR LF; through "_" + the item's name beside it. 1 written,
// 0 when the new file could not be put in place (the old one then stays).
int WriteItemBody(StoreItemRecord* item, const PropertyMapEntry* entry, const char* body);
// The body read and converted from the entry's stored type. 2 with a value
// the caller frees; 1 with no value when it does not convert.
int GetItemBodyProperty(StoreItemRecord* item, const PropertyMapEntry* entry, const char* name, void** value,
                        int32_t* size);
// The value of the item's index element. 2 with a value the caller frees;
// 1 with no value when it does not convert; -1 when there is none.
int GetItemElementProperty(StoreItemRecord* item, const PropertyMapEntry* entry, const char* name, void** value,
                           int32_t* size);

}  // namespace zv::store
