// Item properties of the handle API: the value types 1 to 8 in which callers
// get and give values, their sizes, the conversions from the type a value is
// stored in, and the table that maps the property names of message items
// to their index elements. Contacts, appointments and tasks bring tables of
// their own (item_kinds.h).
//
// Value types: 1 text of at most 1024 bytes; 2, 4, 5 texts that convert only
// to their own type; 3 a date and time as a 64-bit count of 100-ns intervals
// since 1601; 6 a date and time as decimal seconds since 1970; 7 a signed
// 32-bit integer; 8 a text of any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {

// The result of looking a property name up in a kind's table.
struct PropertyMapEntry {
  char ElementName[1024];  // "@NAME" an attribute of the item's element, "!NAME" the item's kind
  int32_t IndexFlag;
  int32_t ValueType;   // the type the caller gets or gives
  int32_t StoredType;  // the type of the text in the index
  int32_t Location;    // 0 in the index, 1 in the item file
};

}  // extern "C"

static_assert(offsetof(PropertyMapEntry, ValueType) == 1028);
static_assert(sizeof(PropertyMapEntry) == 1040);

namespace zv::store {

enum PropertyType : int32_t {
  kPropertyText = 1,
  kPropertyDateTime = 3,
  kPropertyUnixTimeText = 6,
  kPropertyInteger = 7,
  kPropertyAnyText = 8,
};

// 1024 for the texts of fixed size, 8 for type 3, 4 for type 7, -1 for type
// 8 (its length plus one), 0 for any other code.
int PropertyTypeSize(int32_t type);

// Converts value (of the stored type) to the value type. 1: out is value
// itself; 2: out is a new block (malloc) the caller frees; -1: no conversion.
int ConvertPropertyValue(int32_t storedType, int32_t valueType, const void* value, void** out);

// One row of a kind's property table.
struct PropertyRow {
  const char* name;
  const char* element;
  int32_t valueType;
  int32_t storedType;
  int32_t location = 0;  // 1: the value is the item file's body
};
// The row of that name (ignoring case) as a map entry; 1 found, else 0 and
// the entry emptied.
int LookupPropertyRow(std::span<const PropertyRow> rows, const char* name, PropertyMapEntry* entry);

// ZV_ITEM_ID and ZV_ITEM_CLASS, shared by every kind. 1 found.
int LookupItemIdProperty(const char* name, PropertyMapEntry* entry);
// The shared ids, then the message table. 1 found.
int LookupMessageProperty(const char* name, PropertyMapEntry* entry);

}  // namespace zv::store
