// Items kept as a header-block file beside their index element: appointments
// and tasks. Their properties map to element children (or to the file's
// body), and saving writes a handful of headers of the file from the element
// while every other line of the file stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "store/index/store_records.h"
#include "store/items/item_properties.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// One header a kind keeps in step with its element.
struct ItemHeaderField {
  const char* prefix;   // the line it replaces, matched at the line start without case ("Subject:")
  const char* header;   // written as "<header>: <value>"; "X-Attendees:" gives "X-Attendees:: "
  const char* element;  // the child holding the value
  bool headerTime;      // the child holds seconds since 1970, written as header time
};

// The header line of a field from the element; false when the element has
// no such child. Line ends inside a value become blanks, so a value never
// adds header lines.
bool ItemHeaderLine(const xml::XmlNode* element, const ItemHeaderField& field, std::string& line);

// Rewrites path whole: header lines matching one of the kind's fields or
// one of the place and people headers both kinds keep (X-Location,
// X-Attendees, X-OptionalAttendees, X-Resources) are replaced by the
// element's value (dropped when the element lacks the child), fields that
// did not occur are added at the end of the header block, the body follows
// unchanged; every line end becomes CR LF. 0 when the file cannot be read
// or the new one cannot be put in place (the old one then stays).
int RewriteItemHeaderFile(const std::string& path, const xml::XmlNode* element,
                          std::span<const ItemHeaderField> kindFields);
// Creates path with the kind's fields the element has, an empty line and
// one more, then the text of a BODY child. 0 when the file cannot be written.
int CreateItemHeaderFile(const std::string& path, const xml::XmlNode* element,
                         std::span<const ItemHeaderField> kindFields);

// The item file rewritten when it exists, else created.
int SaveItemHeaderFile(const std::string& path, const xml::XmlNode* element,
                       std::span<const ItemHeaderField> kindFields);

// Seconds from a header time value; -1 when absent or unreadable.
int64_t HeaderTimeSeconds(std::string_view value);

// A kind's property map: the shared ids first, then the kind's table.
using PropertyMapper = int (*)(const char* name, PropertyMapEntry* entry);

// StoreItem_GetProperty of a mapped kind: -1 for an unknown name, else the
// result of reading the element or the body.
int GetMappedItemProperty(StoreItemRecord* item, PropertyMapper map, const char* name, void** value,
                          int32_t* size);
// StoreItem_SetProperty of a mapped kind: the value converted from its
// value type to the stored type, written into the element child or the
// item file's body; -1 for an unknown name.
int SetMappedItemProperty(STOREINDEXTYPE* index, StoreItemRecord* item, PropertyMapper map, const char* itemId,
                          const char* name, const char* value);

// Deletes the item's file (its folder directory and ID); nothing for an id
// that would leave the folder.
void DeleteItemFile(StoreItemRecord* item);

// Removes the item's element from the index and forgets every pointer the
// record and the calling thread hold to it.
void RemoveItemElement(STOREINDEXTYPE* index, StoreItemRecord* item);

}  // namespace zv::store
