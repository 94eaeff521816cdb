// Counting the elements of a folder index.
#include "store/index/folder_counts.h"

#include "platform/paths.h"
#include "store/index/index_document.h"
#include "store/xml/xml_document.h"

namespace zv::store {
namespace {

// As the XPath test [child='value'] / [child!='value'] does: true when some
// child of that name has (or lacks) the value.
bool anyChildText(const xml::XmlNode* element, const char* child, const char* value, bool equal) {
  for (xml::XmlNode* node = xml::FirstChildElement(element, child); node; node = xml::NextSiblingElement(node, child))
    if ((xml::NodeText(node) == value) == equal) return true;
  return false;
}

}  // namespace

FolderCounts CountFolderIndex(const std::string& folderDirectory) {
  FolderCounts counts;
  if (folderDirectory.empty()) return counts;
  xml::XmlDocumentRef document(CreateIndexDocument(nullptr));
  if (!document || !LoadIndexFile(document.get(), zv::path::join(folderDirectory, kIndexFileName))) return counts;
  xml::XmlNode* root = document->DocumentElement();
  if (!root || xml::NodeName(root) != "BASEELEMENT") return counts;
  for (xml::XmlNode* element = xml::FirstChildElement(root, "ELEMENT"); element;
       element = xml::NextSiblingElement(element, "ELEMENT")) {
    ++counts.messages;
    if (anyChildText(element, "FLAGS", "/RECENT", true)) ++counts.newMessages;
    if (anyChildText(element, "READ", "1", false)) ++counts.unread;
  }
  return counts;
}

}  // namespace zv::store
