// Contacts folders: one vCard 2.1 file per contact (GUID name, ".VCF"), and
// an `_index.xml` whose ELEMENT children are the card's lines, so listing,
// property and sort code treat contacts as they treat messages. Reading a
// card into an element, writing an element back as a card, bringing a
// folder's index in line with its files (ScanContacts), and the contact
// property map with its ";"-separated components.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/items/item_properties.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// One card line: the name with its parameters (TEL;WORK;VOICE) and the
// value, which is the rest of the line after the first colon (so URLs and
// times keep theirs). Lines without a colon, with an empty name, or named
// BEGIN or END are skipped; folded lines are not joined.
using VCardLine = std::pair<std::string, std::string>;
std::vector<VCardLine> ParseVCardLines(const std::string& bytes);

// The element name of a card name: every ";" and "=" becomes "_".
std::string ContactElementName(const std::string& vcardName);

// The card bytes for a contact element (CRLF lines, BEGIN: VCARD ... END: VCARD).
std::string VCardTextOf(const xml::XmlNode* element);

// Appends one child per card line of file and a MODIFIEDDATE; 0 (element
// unchanged) when the file cannot be read.
int AddVCardProperties(xml::XmlDocument* document, xml::XmlNode* element, const std::string& file);
xml::XmlNode* FindOrCreateContactElement(xml::XmlDocument* document, xml::XmlNode* root,
                                         const std::string& folderDirectory, const std::string& fileName,
                                         bool newIndex);
void RefreshContactElement(xml::XmlDocument* document, xml::XmlNode* element, const std::string& file);
xml::XmlNode* InsertContactElementBefore(xml::XmlDocument* document, xml::XmlNode* before,
                                         const std::string& folderDirectory, const std::string& fileName);

// 1 when the index was written; 0 without an XML document, without the
// folder's lock, or when the index could not be saved.
int ScanContacts(const char* folderDirectory, int rebuild);

// Writes the element as <folderDirectory>/<ID>, replacing the file whole.
// False when the element has no ID or the file cannot be written.
bool SaveContactFile(const xml::XmlNode* element, const std::string& folderDirectory);

// The contact property map: element name, 1-based component, value type and
// stored type of a property id (ignoring case). 0 for an unknown id.
struct ContactPropertyMapping {
  std::string elementName;
  int component = 0;
  int32_t valueType = 0;
  int32_t storedType = 0;
};
int MapContactProperty(const char* propertyId, ContactPropertyMapping* mapping);
// The kind table form of the map (component dropped), for item_kinds.
int LookupContactProperty(const char* propertyId, PropertyMapEntry* entry);

// The n-th ";"-separated component (1-based) of text; "" past the end.
std::string ContactComponent(const std::string& text, int position);
// text with its component at position replaced by value, keeping the others
// (missing ones empty): Smith;John;;Dr with 2=Ann gives Smith;Ann;;Dr.
std::string ReplaceContactComponent(const std::string& text, int position, const std::string& value);

// The property of a contact element: the component converted to the value
// type in a new block (malloc, the caller frees) and its size; -1 for an
// unknown property or a missing value, 2 for success.
int GetContactProperty(const xml::XmlNode* element, const char* propertyId, void** value, int32_t* size);
// Sets one component of the element's text; 0 for an unknown property, 1 set.
int SetContactProperty(xml::XmlNode* element, const char* propertyId, const char* value);

}  // namespace zv::store
