// Contact items through the handle API: a contacts folder's index is kept in
// line with its vCard files, an opened contact is read from its file,
// properties are ";"-separated components of the element's children, saving
// writes the card and deleting removes the file and the element.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/api/mail_layout.h"
#include "store/files/flag_files.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/items/contacts.h"
#include "store/items/item_body.h"
#include "store/items/item_elements.h"
#include "store/items/item_files.h"
#include "store/items/item_kinds.h"

namespace zv::store {
namespace {

int mapContact(const char* name, PropertyMapEntry* entry) {
  return LookupItemIdProperty(name, entry) || LookupContactProperty(name, entry) ? 1 : 0;
}

int scanContactFolder(STOREINDEXTYPE* index) {
  ScanContacts(index->FolderDirectory, 0);
  return 1;
}

StoreDocumentPointer loadContactIndex(STOREINDEXTYPE* index) {
  xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document) return nullptr;
  std::string directory = index->FolderDirectory;
  std::string file = zv::path::join(directory, kIndexFileName);
  if (ClearDirtyFlags(directory, 0)) {
    ScanContacts(directory.c_str(), 0);
    TouchFile(file);
  }
  if (LoadIndexFile(document.get(), file) != 1) CreateEmptyIndex(document.get());
  return document.release();
}

int openContactItem(STOREINDEXTYPE* index, const char* itemId, StoreItemRecord* item) {
  if (!itemId || !zv::names::isValidComponent(itemId) || !index->FolderIndex) return 0;
  if (!ItemSetPaths(item)) return 0;
  xml::XmlDocument* document = index->FolderIndex;
  item->Node = FindOrCreateContactElement(document, document->DocumentElement(), item->FolderDirectory, itemId,
                                          false);
  return item->Node ? 1 : 0;
}

int getContactProperty(STOREINDEXTYPE*, StoreItemRecord* item, const char* name, void** value, int32_t* size) {
  PropertyMapEntry entry;
  if (LookupItemIdProperty(name, &entry)) return GetItemElementProperty(item, &entry, name, value, size);
  return GetContactProperty(item->Node, name, value, size);
}

int setContactProperty(STOREINDEXTYPE* index, StoreItemRecord* item, const char* itemId, const char* name,
                       const char* value) {
  ContactPropertyMapping mapping;
  if (!MapContactProperty(name, &mapping)) return 0;
  if ((itemId && *itemId) || !item->Node) CreateItemElement(index, item, itemId ? itemId : "");
  if (!item->Node) return 0;
  const xml::XmlNode* child = xml::FirstChildElement(item->Node, mapping.elementName);
  std::string current = child ? xml::NodeText(child) : std::string();
  std::string text = ReplaceContactComponent(current, mapping.component, value ? value : "");
  return SetItemElementText(index, item, "", mapping.elementName.c_str(), text.c_str());
}

int saveContactItem(StoreItemRecord* item) {
  if (!item->Node) {
    printf("The Index node we are attempting to save is not initialized or does not exist\n");
    return 0;
  }
  ItemSetPaths(item);
  SaveContactFile(item->Node, item->FolderDirectory);
  return 1;
}

int deleteContactItem(STOREINDEXTYPE* index, StoreItemRecord* item, const char*) {
  DeleteItemFile(item);
  RemoveItemElement(index, item);
  return 1;
}

}  // namespace

constexpr ItemKindOperations kContactItemKind = {
    .ScanFolder = scanContactFolder,
    .LoadIndex = loadContactIndex,
    .GetItem = openContactItem,
    .GetProperty = getContactProperty,
    .SetProperty = setContactProperty,
    .SaveItem = saveContactItem,
    .DeleteItem = deleteContactItem,
    .LookupProperty = mapContact,
};

}  // namespace zv::store
