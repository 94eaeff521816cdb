// Single elements of an open index: insert, remove, read into and write
// from a StoreItemSummary, and the link from a sorted element to its item.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/search.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "store/index/index_document.h"
#include "store/index/index_record.h"
#include "store/index/last_uid.h"
#include "store/index/message_element.h"
#include "store/index/message_summary.h"
#include "store/index/store_index.h"
#include "store/items/item_kinds.h"
#include "store/xml/node_text.h"
#include "store/xml/windows1252.h"

namespace zv::store {
namespace {

// Finds items by ID in the folder index and keeps a second document, the sorted view, in step with
// it. A view element holds no message text: it has ID, UID, SEQ (its place in the view) and IDX
// (the item's place in the folder index, from 1). Inserting and removing change both documents and
// the two lengths in the record. Reading starts at the view and follows IDX to the folder index,
// while writing goes to the folder index alone. The view may also be the folder index itself, and
// then the element is inserted or removed once and both lengths are kept equal.
void nullWarning(const char* operation) { printf("WARNING!: StoreIndex is NULL when passed to %s\n", operation); }

// BASEELEMENT/ELEMENT whose ID is id, byte for byte.
xml::XmlNode* elementById(xml::XmlDocument* document, const char* id) {
  // A null document or ID counts as not found, so callers can pass a document pointer from the
  // record without testing it first.
  if (!document || !id) return nullptr;
  xml::XmlNode* root = document->DocumentElement();
  if (!root || xml::NodeName(root) != "BASEELEMENT") return nullptr;
  return document->ElementById(id);
}

// 0-based position among the ELEMENT children of its parent.
int elementPosition(const xml::XmlNode* element) {
  int position = 0;
  // Counts the ELEMENT siblings in front, so the third ELEMENT gives 2. The cost grows with the
  // position, and the element must still be linked into its parent when this runs.
  for (const xml::XmlNode* at = xml::PreviousSiblingElement(element, "ELEMENT"); at;
       at = xml::PreviousSiblingElement(at, "ELEMENT"))
    ++position;
  return position;
}

// The number a text starts with, as strtoul reads it (0 for none); a short
// text is read from a copy on the stack.
unsigned long leadingNumber(std::string_view text) {
  char copy[32];
  // strtoul needs a terminating zero, which a string_view does not promise, so the text is always
  // copied. Up to 31 characters fit the stack buffer with their terminator; 32 or more go through
  // a heap string.
  if (text.size() >= sizeof copy) return strtoul(std::string(text).c_str(), nullptr, 10);
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return strtoul(copy, nullptr, 10);
}

unsigned long attributeNumber(const xml::XmlNode* node, const char* name) {
  std::string_view value;
  // A missing attribute reads as 0, the same as one whose text has no leading number.
  if (!xml::AttributeUtf8(node, name, value)) return 0;
  return leadingNumber(value);
}

template <size_t N>
void copyChildText(xml::XmlNode* element, const char* name, char (&field)[N]) {
  // Emptied first, so a missing child leaves an empty string and not the caller's old text. Longer
  // text is cut to N - 1 bytes: a field of 8 keeps 7 and the terminator.
  field[0] = '\0';
  xml::XmlNode* child = xml::FirstChildElement(element, name);
  if (!child) return;
  std::string text = xml::NodeText(child);
  size_t length = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(field, text.data(), length);
  field[length] = '\0';
}

int32_t childNumber(xml::XmlNode* element, const char* name) {
  return static_cast<int32_t>(GetNodeInteger(xml::FirstChildElement(element, name)));
}

// A caller's text field, read no further than the field reaches.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

void setExistingChild(xml::XmlNode* element, const char* name, std::string text) {
  // A child the element lacks is not created, so the value is dropped without a sign to the
  // caller. The text is taken by value because SetNodeText is handed its writable buffer.
  if (xml::XmlNode* child = xml::FirstChildElement(element, name)) SetNodeText(child, text.data());
}

// Removes the element with its node pointers, first from the record.
int removeFrom(STOREINDEXTYPE* index, xml::XmlDocument* document, const char* itemId) {
  xml::XmlNode* element = elementById(document, itemId);
  if (!element) return 0;
  ForgetRemovedNode(index, element);
  xml::RemoveNode(element);
  return 1;
}

}  // namespace

int StoreIndex_InsertItem(STOREINDEXTYPE* index, const char* fileName, int parse) {
  if (!index || !fileName || !index->FolderIndex) return 0;
  xml::XmlDocument* document = index->FolderIndex;
  // A duplicate ID is refused before anything changes, as IDs are the key for every lookup here.
  // An empty name, tested next, reports success without adding an element.
  if (FindElementByID(document, fileName)) return 0;
  if (!*fileName) return 1;
  // The name becomes a path below the folder.
  if (!zv::names::isValidComponent(fileName)) return 0;
  xml::XmlNode* root = document->DocumentElement();
  if (!root) return 0;
  xml::XmlNode* element = document->CreateElement("ELEMENT");
  if (!element) return 0;

  // An element always names its item, so it can be found and removed again.
  xml::SetAttribute(element, "ID", fileName);
  if (IsMessageKind(index->Kind)) {
    // The new UID is one above the last one stored in the document: after 41 the item gets 42. It
    // is used up even when the header is not parsed or parsing fails; the element then has just
    // its ID and UID.
    uint32_t lastUid = static_cast<uint32_t>(GetLastUid(document)) + 1;
    index->LastUID = static_cast<int32_t>(lastUid);
    xml::SetAttribute(element, "UID", std::to_string(lastUid));
    if (parse == 1) {
      auto summary = std::make_unique<MessageSummary>();
      ClearMessageSummary(summary.get());
      std::string path = zv::path::join(index->FolderDirectory, fileName);
      if (ParseMessageHeader(path, summary.get(), 0) == 1) {
        // Set after parsing, so the summary carries the name the element was given when the
        // element is filled from it.
        snprintf(summary->ItemId, sizeof summary->ItemId, "%s", fileName);
        summary->Uid = lastUid;
        zv::path::DirEntry entry;
        summary->Size = zv::path::stat(path, entry) ? static_cast<uint32_t>(entry.size) : 0;
        FillMessageElement(document, element, *summary);
      }
    }
    // Stored back in the document, since the next insert counts on from there and not from
    // index->LastUID.
    SetLastUid(document, static_cast<long>(lastUid));
  }

  // Before the first element whose ID is greater, byte for byte.
  std::string wanted = xml::Windows1252ToUtf8(fileName);
  // Plain ASCII has the same bytes in both encodings, so such IDs compare without conversion.
  // Others must be compared as Windows-1252, because UTF-8 can order them differently: the euro
  // sign (0x80) comes before é (0xE9) there, but after it in UTF-8 (E2 against C3).
  bool asciiName = zv::IsAscii(fileName);
  xml::XmlNode* before = nullptr;
  int position = 0;
  const bool ordered = asciiName && document->ElementsAscendById();
  if (ordered) {
    // In order (the rule): the place is found by halving.
    int low = 0;
    int high = document->ElementCount();
    // Ends with low at the first ID greater than the new one. With A, C, E and a new D: middle 1
    // (C) moves low to 2, middle 2 (E) moves high to 2, so D goes before E at position 2. If no ID
    // is greater, low equals the count and the element is to be appended.
    while (low < high) {
      const int middle = low + (high - low) / 2;
      std::string_view id;
      xml::AttributeUtf8(document->ElementAt(middle), "ID", id);
      if (id > std::string_view(wanted))
        high = middle;
      else
        low = middle + 1;
    }
    before = document->ElementAt(low);
    position = low;
  }
  // Runs just when halving cannot be used. It walks root children of every name, but position
  // counts ELEMENT ones alone, as IDX does.
  for (xml::XmlNode* child = ordered ? nullptr : xml::FirstChildElement(root); child;
       child = xml::NextSiblingElement(child)) {
    std::string_view id;
    xml::AttributeUtf8(child, "ID", id);
    bool greater = asciiName && zv::IsAscii(id) ? id > std::string_view(wanted)
                                            : xml::Utf8ToWindows1252(id) > std::string(fileName);
    if (greater) {
      before = child;
      break;
    }
    if (xml::IsElementNamed(child, "ELEMENT")) ++position;
  }
  if (before)
    xml::InsertBefore(before, element);
  else
    document->AppendChild(root, element);
  index->IndexNode = element;
  index->FolderLength += 1;
  if (index->SortedIndex == document) index->IndexLength = index->FolderLength;

  xml::XmlDocument* view = index->SortedIndex;
  if (view && view != document && view->DocumentElement()) {
    // The items behind the new one move one place on in the folder index;
    // their places in the view stay (a walk of the whole view for each new
    // item): every reader checks the element at a place against its ID.
    xml::XmlNode* sorted = view->AppendChild(view->DocumentElement(), view->CreateElement("ELEMENT"));
    if (sorted) {
      xml::SetAttribute(sorted, "ID", fileName);
      xml::SetAttribute(sorted, "UID", std::to_string(static_cast<uint32_t>(index->LastUID)));
      // position counts from 0 and IDX from 1, so an item put at position 2 gets IDX 3. SEQ is
      // read after the append and therefore includes the new element.
      xml::SetAttribute(sorted, "IDX", std::to_string(position + 1));
      xml::SetAttribute(sorted, "SEQ", std::to_string(view->RootChildCount()));
      index->CurrentSortedIndexNode.IndexNode = sorted;
      index->IndexLength += 1;
    }
  }
  return 1;
}

// Works on a bare document: no record is at hand, so lengths, node pointers and the SEQ and IDX
// numbers of a view are left as they were.
int RemoveStoreItemByMessageID(xml::XmlDocument* document, const char* itemId) {
  xml::XmlNode* element = elementById(document, itemId);
  if (!element) return 0;
  xml::RemoveNode(element);
  return 1;
}

int StoreIndex_RemoveItem(STOREINDEXTYPE* index, const char* itemId) {
  if (!index) {
    nullWarning("StoreIndex_RemoveItem");
    return 0;
  }
  xml::XmlDocument* document = index->FolderIndex;
  xml::XmlDocument* view = index->SortedIndex;
  xml::XmlNode* element = elementById(document, itemId);
  // Position and SEQ are both read before their element is removed, as they cannot be worked out
  // afterwards. They mark where the numbers of the remaining view elements begin to move down by
  // one.
  int position = element ? elementPosition(element) : -1;
  if (view && view != document) {
    xml::XmlNode* sorted = elementById(view, itemId);
    unsigned long sequence = sorted ? attributeNumber(sorted, "SEQ") : 0;
    if (removeFrom(index, view, itemId)) {
      index->IndexLength -= 1;
      xml::ShiftNumberAttributes(view, "SEQ", sequence, false, -1);
    }
  }
  if (!removeFrom(index, document, itemId)) return 0;
  index->FolderLength -= 1;
  if (view == document)
    index->IndexLength = index->FolderLength;
  else if (view)
    xml::ShiftNumberAttributes(view, "IDX", static_cast<unsigned long>(position + 1), false, -1);
  return 1;
}

int GetFolderIndexItemIndexBySortedIndexNode(STOREINDEXTYPE* index, xml::XmlNode* sortedElement) {
  if (!index) {
    nullWarning("GetFolderIndexItemIndexBySortedIndexNode");
    return 0;
  }
  if (!sortedElement) return -1;
  std::string_view value;
  if (!xml::AttributeUtf8(sortedElement, "IDX", value) || value.empty()) return -1;
  // Turns the 1-based IDX into a 0-based position: "5" gives 4. Text without a number gives -1,
  // like a missing IDX.
  return static_cast<int>(strtol(std::string(value).c_str(), nullptr, 10)) - 1;
}

int GetStoreItemByMessageID(STOREINDEXTYPE* index, const char* itemId, int detail, StoreItemSummary* summary) {
  if (!index) {
    nullWarning("GetStoreItemByMessageID");
    return 0;
  }
  if (!summary || !itemId) return 0;
  xml::XmlNode* element = nullptr;
  // With a view present, an item the view lacks is reported as not found, even if the folder index
  // has it. Sequence, UID and Position are filled from the view, so without one they keep the
  // caller's values.
  if (index->SortedIndex) {
    xml::XmlNode* sorted = elementById(index->SortedIndex, itemId);
    if (sorted) {
      summary->Sequence = static_cast<uint32_t>(attributeNumber(sorted, "SEQ"));
      summary->UID = static_cast<uint32_t>(attributeNumber(sorted, "UID"));
      summary->Position = static_cast<uint32_t>(attributeNumber(sorted, "IDX"));
      if (index->FolderIndex) {
        element = index->FolderIndex->ElementAt(GetFolderIndexItemIndexBySortedIndexNode(index, sorted));
        // A view that no longer matches is not trusted: the item is looked up by ID.
        std::string id;
        if (!element || !xml::GetAttribute(element, "ID", id) || id != itemId)
          element = elementById(index->FolderIndex, itemId);
      }
    }
  } else {
    element = elementById(index->FolderIndex, itemId);
  }
  if (!element) return 0;
  if (detail == 1) {
    copyChildText(element, "FROM", summary->From);
    copyChildText(element, "TO", summary->To);
    copyChildText(element, "CC", summary->Cc);
    copyChildText(element, "SUBJECT", summary->Subject);
    copyChildText(element, "RECEIVED", summary->Received);
    copyChildText(element, "MESSAGEDATE", summary->MessageDate);
    summary->Size = childNumber(element, "SIZE");
    summary->Attachments = childNumber(element, "ATTACHMENTS");
    summary->Importance = childNumber(element, "IMPORTANCE");
  }
  // Flags come with detail 0 and 1. Any other detail copies no text and just tells whether the
  // item was found.
  if (detail == 0 || detail == 1) copyChildText(element, "FLAGSTATUS", summary->Flags);
  return 1;
}

int SetStoreItemByMessageID(STOREINDEXTYPE* index, const char* itemId, int part, const StoreItemSummary* summary) {
  if (!index) {
    nullWarning("SetStoreItemByMessageID");
    return 0;
  }
  if (!summary) return 0;
  xml::XmlNode* element = elementById(index->FolderIndex, itemId);
  if (!element) return 0;
  // Part 0 writes every field, 1 to 7 a single one; another number changes nothing but still
  // returns 1 for an item that exists.
  auto wants = [part](int which) { return part == 0 || part == which; };
  if (wants(1)) {
    std::string flags = fieldText(summary->Flags);
    setExistingChild(element, "FLAGSTATUS", flags);
    // READ is derived from the flags and written with them so the two agree: flags containing
    // \Seen, in any case, give "1".
    setExistingChild(element, "READ", StrStrNoCase(flags.c_str(), "\\SEEN") ? "1" : "0");
  }
  if (wants(2)) setExistingChild(element, "SUBJECT", fieldText(summary->Subject));
  if (wants(3)) setExistingChild(element, "MESSAGEDATE", fieldText(summary->MessageDate));
  if (wants(4)) setExistingChild(element, "FROM", fieldText(summary->From));
  if (wants(5)) setExistingChild(element, "TO", fieldText(summary->To));
  if (wants(6)) setExistingChild(element, "CC", fieldText(summary->Cc));
  if (wants(7)) setExistingChild(element, "IMPORTANCE", std::to_string(summary->Importance));
  return 1;
}

}  // namespace zv::store
