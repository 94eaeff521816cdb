// Item elements of the handle API.
#include "store/items/item_elements.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/api/mail_layout.h"
#include "store/index/index_record.h"
#include "store/index/store_index.h"
#include "store/items/item_kinds.h"
#include "store/xml/node_text.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

// Both arrays must have the same size N, so the copy cannot be cut. A field that is already set
// wins over the index.
template <size_t N>
void fillWhenEmpty(char (&field)[N], const char (&from)[N]) {
  if (!field[0]) snprintf(field, N, "%s", from);
}

// The value of a "!", "@" or child name; false when there is none.
bool valueOf(const StoreItemRecord* item, const char* elementName, std::string& value) {
  value.clear();
  // A node is needed even for "!" names, which read only the record's kind.
  if (!item || !item->Node || !elementName) return false;
  if (elementName[0] == '!') {
    value = std::to_string(item->Kind);
    return true;
  }
  // The "@" is skipped, so "@ID" reads the attribute ID. A child that exists but is empty still
  // counts as a value, unlike a missing one.
  if (elementName[0] == '@') return xml::GetAttribute(item->Node, elementName + 1, value);
  xml::XmlNode* child = xml::FirstChildElement(item->Node, elementName);
  if (!child) return false;
  value = xml::NodeText(child);
  return true;
}

}  // namespace

void ClearItemRecord(StoreItemRecord* item) {
  if (!item) return;
  // Works only while the record holds plain data; a member with a constructor would be
  // overwritten. Kind becomes 0, not -1, so CopyIndexNamesToItem will not fill it from the index
  // and callers set it themselves.
  memset(item, 0, sizeof *item);
}

void CopyIndexNamesToItem(const STOREINDEXTYPE* index, StoreItemRecord* item) {
  if (!index || !item) return;
  fillWhenEmpty(item->Postoffice, index->Postoffice);
  fillWhenEmpty(item->Mailbox, index->Mailbox);
  fillWhenEmpty(item->FolderPath, index->FolderPath);
  if (item->Kind == -1) item->Kind = index->Kind;
}

int SelectItemElement(StoreItemRecord* item, STOREINDEXTYPE* index, const char* itemId) {
  if (!item || !index || !itemId || !index->FolderIndex) return 0;
  xml::XmlNode* root = index->FolderIndex->DocumentElement();
  xml::XmlNode* element =
      root && xml::NodeName(root) == "BASEELEMENT" ? index->FolderIndex->ElementById(itemId) : nullptr;
  // A failed search sets the node to null too, so the earlier selection is lost. Only the early
  // return above keeps it.
  item->Node = element;
  return element ? 1 : 0;
}

int CreateItemElement(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId) {
  if (!item || !index) return 0;
  // An empty id stops before SelectItemElement, so the current node is kept. An id that is found
  // is selected, which prevents a second ELEMENT with the same ID.
  if (!itemId || !*itemId || SelectItemElement(item, index, itemId)) return 1;
  xml::XmlDocument* document = index->FolderIndex;
  xml::XmlNode* root = document ? document->DocumentElement() : nullptr;
  if (!root) return 0;
  xml::XmlNode* element = document->AppendChild(root, document->CreateElement("ELEMENT"));
  if (!element) return 0;
  xml::SetAttribute(element, "ID", itemId);
  item->Node = element;
  return 1;
}

int SetItemElementText(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* elementName,
                       const char* value) {
  if (!index || !item || !elementName) return 0;
  // A given id is selected or created; without one the current node is used. With neither, nothing
  // is created and the next test returns 0.
  if ((itemId && *itemId) || !item->Node) CreateItemElement(index, item, itemId ? itemId : "");
  if (!item->Node) return 0;
  // The name becomes an element of the index file, which must stay readable.
  if (!xml::IsValidElementName(elementName)) return 0;
  xml::XmlDocument* document = xml::XmlDocument::OwnerOf(item->Node);
  if (!document) return 0;
  xml::XmlNode* child = xml::FirstChildElement(item->Node, elementName);
  if (!child) child = document->AppendChild(item->Node, document->CreateElement(elementName));
  if (!child) return 0;
  std::string text = value ? value : "";
  SetNodeText(child, text.data());
  index->Dirty = 1;
  // One mark per item is enough: setting three properties adds a single ZV_STATUS child.
  // SaveFolderItems finds changed items by it, but only looks when Dirty is 1.
  if (!xml::FirstChildElement(item->Node, kChangeMarkerName)) {
    xml::XmlNode* marker = document->AppendChild(item->Node, document->CreateElement(kChangeMarkerName));
    std::string one = "1";
    SetNodeText(marker, one.data());
  }
  return 1;
}

int ReadItemValue(const StoreItemRecord* item, const char* elementName, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  // Emptied first, so the caller has a valid text even when the result is 0.
  buffer[0] = '\0';
  std::string value;
  if (!valueOf(item, elementName, value)) return 0;
  // Leaves room for the closing NUL: "Smith" with size 4 copies min(5, 3) = 3 characters and gives
  // "Smi".
  size_t length = value.size() < static_cast<size_t>(size - 1) ? value.size() : static_cast<size_t>(size - 1);
  memcpy(buffer, value.data(), length);
  buffer[length] = '\0';
  return 1;
}

int ReadItemValueAlloc(const StoreItemRecord* item, const char* elementName, char** value, int32_t* length) {
  if (!value) return 0;
  *value = nullptr;
  std::string text;
  if (!valueOf(item, elementName, text)) return 0;
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (!copy) return 0;
  memcpy(copy, text.c_str(), text.size() + 1);
  *value = copy;
  // The length leaves out the NUL: "Inbox" takes a block of 6 bytes and reports 5.
  if (length) *length = static_cast<int32_t>(text.size());
  return 1;
}

int SaveItem(StoreItemRecord* item) {
  if (!item) return 0;
  if (const ItemKindOperations* kind = ItemKindOperationsFor(item->Kind); kind && kind->SaveItem)
    kind->SaveItem(item);
  return 1;
}

int DeleteItem(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId) {
  if (!item) return 0;
  // Without an id the currently selected element is deleted. The selection comes before
  // ItemSetPaths, so that the paths are set for the item to be deleted.
  if (itemId && *itemId) SelectItemElement(item, index, itemId);
  ItemSetPaths(item);
  if (const ItemKindOperations* kind = ItemKindOperationsFor(item->Kind); kind && kind->DeleteItem)
    kind->DeleteItem(index, item, itemId);
  return 1;
}

int SaveFolderItems(STOREINDEXTYPE* index) {
  if (!index) return 0;
  if (index->Dirty != 1) return 1;
  StoreItemRecord work;
  ClearItemRecord(&work);
  CopyIndexNamesToItem(index, &work);
  xml::XmlNode* root = index->FolderIndex ? index->FolderIndex->DocumentElement() : nullptr;
  for (xml::XmlNode* element = xml::FirstChildElement(root); element; element = xml::NextSiblingElement(element)) {
    xml::XmlNode* marker = xml::FirstChildElement(element, kChangeMarkerName);
    if (!marker) continue;
    // The index must drop its references to the marker while the node still exists, hence before
    // RemoveNode. The loop walks the parent elements, so removing a child does not disturb it.
    ForgetRemovedNode(index, marker);
    xml::RemoveNode(marker);
    work.Node = element;
    // work is shared by all passes and SaveItem may change it, so node and kind are set anew for
    // each item.
    work.Kind = index->Kind;
    SaveItem(&work);
  }
  // Comes last, when the marks are gone, so the committed index does not carry them.
  StoreIndex_Commit(index);
  return 1;
}

}  // namespace zv::store
