// Contacts folders: vCard files read into index elements and written back,
// the folder scan that keeps the index in line with the files, and the
// contact property map.
#include "store/items/contacts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/index/index_document.h"
#include "store/index/index_files.h"
#include "store/index/index_lock.h"
#include "store/xml/xml_text.h"

namespace zv::store {

namespace {

constexpr const char* kModifiedDate = "MODIFIEDDATE";

struct ContactPropertyRow {
  const char* id;
  const char* element;
  int component;
  int32_t valueType;
  int32_t storedType;
};

constexpr ContactPropertyRow kContactProperties[] = {
    {"ZV_MODIFIED_DATE", "MODIFIEDDATE", 1, 7, 8},
    {"PR_COMPANY_NAME", "ORG", 1, 8, 8},
    {"PR_DEPARTMENT_NAME", "ORG", 2, 8, 8},
    {"PR_EMAIL_ADDRESS", "EMAIL_PREF_INTERNET", 1, 8, 8},
    {"PR_BNP_Email1Address", "EMAIL_PREF_INTERNET", 1, 8, 8},
    {"PR_DISPLAY_NAME", "FN", 1, 8, 8},
    {"PR_NORMALIZED_SUBJECT", "FN", 1, 8, 8},
    {"PR_SUBJECT", "FN", 1, 8, 8},
    {"PR_NICKNAME", "NICKNAME", 1, 8, 8},
    {"PR_SURNAME", "N", 1, 8, 8},
    {"PR_GIVEN_NAME", "N", 2, 8, 8},
    {"PR_MIDDLE_NAME", "N", 3, 8, 8},
    {"PR_DISPLAY_NAME_PREFIX", "N", 4, 8, 8},
    {"PR_TITLE", "TITLE", 1, 8, 8},
    {"PR_CELLULAR_TELEPHONE_NUMBER", "TEL_CELL_VOICE", 1, 8, 8},
    {"PR_HOME_TELEPHONE_NUMBER", "TEL_HOME_VOICE", 1, 8, 8},
    {"PR_OFFICE_TELEPHONE_NUMBER", "TEL_WORK_VOICE", 1, 8, 8},
    {"PR_STREET_ADDRESS", "ADR_WORK", 3, 8, 8},
    {"PR_LOCALITY", "ADR_WORK", 4, 8, 8},
    {"PR_STATE_OR_PROVINCE", "ADR_WORK", 5, 8, 8},
    {"PR_POSTAL_CODE", "ADR_WORK", 6, 8, 8},
    {"PR_COUNTRY", "ADR_WORK", 7, 8, 8},
};

std::vector<std::string> splitComponents(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t semicolon = text.find(';', start);
    if (semicolon == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, semicolon - start));
    start = semicolon + 1;
  }
}

void appendModifiedDate(xml::XmlDocument* document, xml::XmlNode* element, const std::string& file) {
  xml::XmlNode* stamp = document->AppendChild(element, document->CreateElement(kModifiedDate));
  if (stamp) xml::SetText(stamp, std::to_string(GetFileDosTimeShared(file)));
}

uint32_t firstModifiedDate(const xml::XmlNode* element) {
  const xml::XmlNode* stamp = xml::FirstChildElement(element, kModifiedDate);
  return stamp ? static_cast<uint32_t>(strtoul(xml::NodeText(stamp).c_str(), nullptr, 10)) : 0;
}

std::string idOf(const xml::XmlNode* element) {
  std::string id;
  xml::GetAttribute(element, "ID", id);
  return id;
}

xml::XmlNode* newContactElement(xml::XmlDocument* document, const std::string& fileName) {
  xml::XmlNode* element = document->CreateElement("ELEMENT");
  if (element) xml::SetAttribute(element, "ID", fileName);
  return element;
}

bool isContactFile(const zv::path::DirEntry& entry) {
  return !entry.isDirectory && !entry.name.empty() && entry.name[0] != '_' && entry.name[0] != '.';
}

}  // namespace

std::vector<VCardLine> ParseVCardLines(const std::string& bytes) {
  std::vector<VCardLine> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    size_t cr = line.find('\r');
    if (cr != std::string::npos) line.resize(cr);
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string name = line.substr(0, colon);
    if (zv::path::equalNoCase(name, "BEGIN") || zv::path::equalNoCase(name, "END")) continue;
    lines.emplace_back(std::move(name), line.substr(colon + 1));
  }
  return lines;
}

std::string ContactElementName(const std::string& vcardName) {
  std::string name = vcardName;
  for (char& c : name)
    if (c == ';' || c == '=') c = '_';
  return name;
}

std::string VCardTextOf(const xml::XmlNode* element) {
  std::string text = "BEGIN: VCARD\r\nVERSION:2.1\r\n";
  for (const xml::XmlNode* child = xml::FirstChildElement(element); child; child = xml::NextSiblingElement(child)) {
    std::string name = xml::NodeName(child);
    if (zv::path::equalNoCase(name, kModifiedDate) || zv::path::equalNoCase(name, "VERSION") ||
        zv::path::equalNoCase(name, "REV"))
      continue;
    for (char& c : name)
      if (c == '_') c = ';';
    text += name + ":" + xml::NodeText(child) + "\r\n";
  }
  text += "REV:\r\nEND: VCARD\r\n";
  return text;
}

int AddVCardProperties(xml::XmlDocument* document, xml::XmlNode* element, const std::string& file) {
  std::string bytes;
  if (!zv::path::readFile(file, bytes)) return 0;
  for (VCardLine& line : ParseVCardLines(bytes)) {
    std::string name = ContactElementName(line.first);
    // A card name that XML cannot hold as an element name is left out.
    if (!xml::IsValidElementName(name)) continue;
    std::vector<char> value(line.second.begin(), line.second.end());
    value.push_back('\0');
    ReplaceControlCharacters(value.data());
    xml::XmlNode* child = document->AppendChild(element, document->CreateElement(name));
    if (child) xml::SetText(child, value.data());
  }
  appendModifiedDate(document, element, file);
  return 1;
}

xml::XmlNode* FindOrCreateContactElement(xml::XmlDocument* document, xml::XmlNode* root,
                                         const std::string& folderDirectory, const std::string& fileName,
                                         bool newIndex) {
  if (!newIndex) {
    if (xml::XmlNode* found = FindElementByID(document, fileName)) return found;
  }
  xml::XmlNode* element = newContactElement(document, fileName);
  if (!element) return nullptr;
  AddVCardProperties(document, element, zv::path::join(folderDirectory, fileName));
  return document->AppendChild(root, element);
}

void RefreshContactElement(xml::XmlDocument* document, xml::XmlNode* element, const std::string& file) {
  while (xml::XmlNode* child = xml::FirstChildNode(element)) xml::RemoveNode(child);
  appendModifiedDate(document, element, file);
  AddVCardProperties(document, element, file);
}

xml::XmlNode* InsertContactElementBefore(xml::XmlDocument* document, xml::XmlNode* before,
                                         const std::string& folderDirectory, const std::string& fileName) {
  try {
    xml::XmlNode* element = newContactElement(document, fileName);
    if (!element) throw std::bad_alloc();
    std::string file = zv::path::join(folderDirectory, fileName);
    appendModifiedDate(document, element, file);
    AddVCardProperties(document, element, file);
    xml::InsertBefore(before, element);
    return element;
  } catch (...) {
    printf("Unknown error!");
    return nullptr;
  }
}

int ScanContacts(const char* folderDirectory, int rebuild) {
  if (!folderDirectory || !*folderDirectory) return 0;
  xml::XmlDocumentRef document(CreateIndexDocument(kIncompatibleXmlMessage));
  if (!document) return 0;
  std::string folder = zv::path::resolve(folderDirectory);
  std::string lockPath = zv::path::join(folder, kIndexLockFileName);
  if (!TryIndexLock(lockPath)) return 0;

  bool newIndex = true;
  if (!rebuild && LoadIndexFile(document.get(), zv::path::join(folder, kIndexFileName)) &&
      document->DocumentElement())
    newIndex = false;
  if (newIndex) {
    document->Clear();
    CreateEmptyIndex(document.get());
  }
  xml::XmlNode* root = document->DocumentElement();

  // The cursor walks the existing elements in step with the sorted files.
  xml::XmlNode* cursor = nullptr;  // the element last compared, null before the first
  bool started = false;
  auto nextElement = [&]() -> xml::XmlNode* {
    xml::XmlNode* next = started ? (cursor ? xml::NextSiblingElement(cursor, "ELEMENT") : nullptr)
                                 : xml::FirstChildElement(root, "ELEMENT");
    return next;
  };
  for (const zv::path::DirEntry& file : zv::path::list(folder, "*.vcf")) {
    if (!isContactFile(file)) continue;
    std::string filePath = zv::path::join(folder, file.name);
    for (;;) {
      xml::XmlNode* element = nextElement();
      if (!element) {
        // Past the end: later elements are all gone, so an element found by
        // ID elsewhere is one already compared; a new one is made instead.
        xml::XmlNode* added = FindOrCreateContactElement(document.get(), root, folder, file.name, true);
        if (added) {
          cursor = added;
          started = true;
        }
        break;
      }
      std::string id = idOf(element);
      if (id == file.name) {
        if (firstModifiedDate(element) != GetFileDosTimeShared(filePath))
          RefreshContactElement(document.get(), element, filePath);
        cursor = element;
        started = true;
        break;
      }
      if (!zv::path::exists(zv::path::join(folder, id)) || !zv::path::equalNoCase(id, file.name)) {
        xml::RemoveNode(element);
        continue;
      }
      // Same name in another case: a new element goes before it, and it is
      // compared again with the next file.
      if (xml::XmlNode* inserted = InsertContactElementBefore(document.get(), element, folder, file.name)) {
        cursor = inserted;
        started = true;
      }
      break;
    }
  }
  // Everything after the cursor has no file any more.
  for (xml::XmlNode* rest = nextElement(); rest;) {
    xml::XmlNode* following = xml::NextSiblingElement(rest, "ELEMENT");
    xml::RemoveNode(rest);
    rest = following;
  }

  // A scan that changed nothing leaves the file as it is.
  int saved = document->MatchesItsFile() ? 1 : SaveIndexFile(document.get(), zv::path::join(folder, kIndexFileName));
  document.reset();
  if (!ForceRemoveLock(lockPath)) printf("Unable to remove blocking file");
  return saved ? 1 : 0;
}

bool SaveContactFile(const xml::XmlNode* element, const std::string& folderDirectory) {
  if (!element) {
    printf("The Index node we are attempting to save is not initialized or does not exist\n");
    return false;
  }
  std::string id = idOf(element);
  if (!zv::names::isValidComponent(id)) return false;
  std::string path = zv::path::join(zv::path::resolve(folderDirectory), id);
  if (!zv::path::writeFileAtomic(path, VCardTextOf(element))) {
    printf("Unable to save contact to %s\n", path.c_str());
    return false;
  }
  return true;
}

int MapContactProperty(const char* propertyId, ContactPropertyMapping* mapping) {
  *mapping = ContactPropertyMapping{};
  if (!propertyId) return 0;
  for (const ContactPropertyRow& row : kContactProperties) {
    if (!zv::path::equalNoCase(propertyId, row.id)) continue;
    *mapping = {row.element, row.component, row.valueType, row.storedType};
    return 1;
  }
  return 0;
}

int LookupContactProperty(const char* propertyId, PropertyMapEntry* entry) {
  ContactPropertyMapping mapping;
  if (!MapContactProperty(propertyId, &mapping)) return 0;
  memset(entry, 0, sizeof(*entry));
  snprintf(entry->ElementName, sizeof(entry->ElementName), "%s", mapping.elementName.c_str());
  entry->ValueType = mapping.valueType;
  entry->StoredType = mapping.storedType;
  return 1;
}

std::string ContactComponent(const std::string& text, int position) {
  std::vector<std::string> parts = splitComponents(text);
  if (position < 1 || position > static_cast<int>(parts.size())) return {};
  return parts[position - 1];
}

std::string ReplaceContactComponent(const std::string& text, int position, const std::string& value) {
  std::vector<std::string> parts = splitComponents(text);
  if (position < 1) return text;
  if (static_cast<int>(parts.size()) < position) parts.resize(position);
  parts[position - 1] = value;
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += ';';
    joined += parts[i];
  }
  return joined;
}

int GetContactProperty(const xml::XmlNode* element, const char* propertyId, void** value, int32_t* size) {
  ContactPropertyMapping mapping;
  if (!element || !MapContactProperty(propertyId, &mapping)) return -1;
  const xml::XmlNode* child = xml::FirstChildElement(element, mapping.elementName);
  if (!child) return -1;
  std::string text = ContactComponent(xml::NodeText(child), mapping.component);
  if (mapping.valueType == kPropertyInteger) {
    auto* number = static_cast<int32_t*>(malloc(sizeof(int32_t)));
    if (!number) return -1;
    *number = static_cast<int32_t>(strtoul(text.c_str(), nullptr, 10));
    *value = number;
    *size = sizeof(int32_t);
    return 2;
  }
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (!copy) return -1;
  memcpy(copy, text.c_str(), text.size() + 1);
  *value = copy;
  *size = static_cast<int32_t>(text.size() + 1);
  return 2;
}

int SetContactProperty(xml::XmlNode* element, const char* propertyId, const char* value) {
  ContactPropertyMapping mapping;
  if (!element || !MapContactProperty(propertyId, &mapping)) return 0;
  xml::XmlDocument* document = xml::XmlDocument::OwnerOf(element);
  xml::XmlNode* child = xml::FirstChildElement(element, mapping.elementName);
  if (!child) {
    if (!document) return 0;
    child = document->AppendChild(element, document->CreateElement(mapping.elementName));
    if (!child) return 0;
  }
  xml::SetText(child, ReplaceContactComponent(xml::NodeText(child), mapping.component, value ? value : ""));
  return 1;
}

}  // namespace zv::store
