// Contact cards over the contacts folders' vCard and index code.
#include "store/contact_card.h"

#include <cstdlib>

#include "platform/names.h"
#include "platform/paths.h"
#include "store/contacts.h"
#include "store/xml/xml_document.h"

namespace zv::store {

// Keeps a card as one XML element in memory: Open creates it and fills it from an existing vCard
// file, Get and Set work on that element, and Save writes it out. The card pointer refers to a
// node of document, so the two stay together in State. A moved-from ContactCard has no State, so
// Get, Set and Save must not be called on it.
struct ContactCard::State {
  std::string folder;
  xml::XmlDocumentRef document;
  xml::XmlNode* card = nullptr;
};

ContactCard::ContactCard(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here because State is incomplete in the header, where unique_ptr could not delete it.
ContactCard::~ContactCard() = default;
ContactCard::ContactCard(ContactCard&&) noexcept = default;
ContactCard& ContactCard::operator=(ContactCard&&) noexcept = default;

std::optional<ContactCard> ContactCard::Open(const std::string& folder, const std::string& fileName) {
  if (folder.empty() || !zv::names::isValidComponent(fileName)) return std::nullopt;
  auto state = std::make_unique<State>();
  state->folder = folder;
  state->document = xml::XmlDocumentRef(xml::XmlDocument::Create());
  if (!state->document) return std::nullopt;
  state->card = state->document->AppendChild(nullptr, state->document->CreateElement("ELEMENT"));
  if (!state->card) return std::nullopt;
  xml::SetAttribute(state->card, "ID", fileName);
  const std::string path = zv::path::resolve(zv::path::join(folder, fileName));
  if (zv::path::exists(path)) AddVCardProperties(state->document.get(), state->card, path);
  return ContactCard(std::move(state));
}

std::optional<std::string> ContactCard::Get(const std::string& propertyId) const {
  void* value = nullptr;
  int32_t size = 0;
  if (GetContactProperty(state_->card, propertyId.c_str(), &value, &size) != 2 || !value) return std::nullopt;
  std::string text;
  // An integer arrives as a binary int32_t and becomes decimal text. A text's size counts its
  // terminator, so size 6 for "Alice" yields 5 characters; size 0 yields an empty string.
  if (PropertyType(propertyId) == kPropertyInteger)
    text = std::to_string(*static_cast<const int32_t*>(value));
  else
    text.assign(static_cast<const char*>(value), size > 0 ? static_cast<size_t>(size - 1) : 0);
  // The value buffer is this method's to free, once text holds its own copy.
  std::free(value);
  return text;
}

bool ContactCard::Set(const std::string& propertyId, const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  return SetContactProperty(state_->card, propertyId.c_str(), value.c_str()) == 1;
}

bool ContactCard::Save() {
  if (!zv::path::createDirectories(state_->folder)) return false;
  if (!SaveContactFile(state_->card, state_->folder)) return false;
  // Scanning after the write lets the index pick up the new file. The scan's result is ignored, so
  // true speaks for the card file and not for the index.
  ScanContacts(zv::path::resolve(state_->folder).c_str(), 0);
  return true;
}

bool ContactCard::Remove(const std::string& folder, const std::string& fileName) {
  if (folder.empty() || !zv::names::isValidComponent(fileName)) return false;
  if (!zv::path::removeFile(zv::path::resolve(zv::path::join(folder, fileName)))) return false;
  ScanContacts(zv::path::resolve(folder).c_str(), 0);
  return true;
}

int32_t ContactCard::PropertyType(const std::string& propertyId) {
  ContactPropertyMapping mapping;
  return MapContactProperty(propertyId.c_str(), &mapping) ? mapping.valueType : 0;
}

}  // namespace zv::store
