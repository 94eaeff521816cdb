// ZVDSVCF, the directory sink of the protocol "VCF": each entry is a vCard
// file in a postoffice's contact folders, named by its locator
//   VCF://<postoffice>/<mailbox>/<folder>/[<item>]
// where the folder is "$VCFROOT" or below it and the item is the file name
// (".VCF" added when it has no extension of its own); the mailbox part is
// not needed to find the file and may be empty. Properties are the store's
// contact properties (PR_GIVEN_NAME, PR_SURNAME, PR_EMAIL_ADDRESS, ...), all
// texts; the front's DISPLAYNAME and EMAIL set the card's name and address.
//
// One entry is open per thread (the front keeps its entry state per thread
// too): Open or Select reads the file, or starts an empty card when there is
// none; SetProperty changes the open card in memory; Commit writes it whole
// and brings the folder's index in line. Nothing is enumerated.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "providers/interfaces/directory/property_string.h"
#include "store/contact_card.h"
#include "store/mail_layout.h"

namespace {

using zv::store::ContactCard;

constexpr std::string_view kScheme = "VCF://";
constexpr size_t kLocatorRoom = 2048;
// GetPropertyType of a text property (7 is a 32-bit number).
constexpr int kTextType = 8;
constexpr int kNumberType = 7;

struct Place {
  std::string folder;  // the contact folder's directory
  std::string file;    // the card's file name
};

// The card's file of a locator; nothing for any other scheme or a name that
// is no plain path component.
std::optional<Place> placeOf(std::string_view locator) {
  if (locator.size() < kScheme.size() || !zv::path::equalNoCase(locator.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  std::string_view rest = locator.substr(kScheme.size());
  const size_t postofficeEnd = rest.find('/');
  if (postofficeEnd == std::string_view::npos) return std::nullopt;
  const std::string postoffice(rest.substr(0, postofficeEnd));
  rest = rest.substr(postofficeEnd + 1);
  const size_t mailboxEnd = rest.find('/');
  if (mailboxEnd == std::string_view::npos) return std::nullopt;
  rest = rest.substr(mailboxEnd + 1);
  const size_t itemStart = rest.rfind("/[");
  if (itemStart == std::string_view::npos || rest.back() != ']') return std::nullopt;
  std::string_view folder = rest.substr(0, itemStart);
  std::string item(rest.substr(itemStart + 2, rest.size() - itemStart - 3));
  if (!zv::names::isValidComponent(postoffice) || !zv::names::isValidComponent(item)) return std::nullopt;
  if (folder.size() < 8 || !zv::path::equalNoCase(folder.substr(0, 8), "$VCFROOT")) return std::nullopt;
  std::string directory = zv::store::MailLayout::current().contactsRoot(postoffice);
  if (directory.empty()) return std::nullopt;
  if (folder.size() > 8) {
    if (folder[8] != '/') return std::nullopt;
    std::vector<std::string> components;
    if (!zv::store::SplitFolderName(folder.substr(9), components)) return std::nullopt;
    for (const std::string& component : components) directory = zv::path::join(directory, component);
  }
  if (item.find('.') == std::string::npos) item += ".VCF";
  return Place{directory, item};
}

struct OpenEntry {
  std::string locator;
  std::optional<ContactCard> card;
};

thread_local OpenEntry current;

// Reads the card of locator into this thread's entry (an empty card when
// the file is not there yet); false for a locator of no card. The card
// already open stays as it is unless reload is set.
bool open(std::string_view locator, bool reload = false) {
  if (!reload && current.card && current.locator == locator) return true;
  std::optional<Place> place = placeOf(locator);
  if (!place) return false;
  std::optional<ContactCard> card = ContactCard::Open(place->folder, place->file);
  if (!card) return false;
  current.locator = std::string(locator);
  current.card = std::move(card);
  return true;
}

void close() { current = OpenEntry{}; }

// The contact property a name stands for: the front's own names as the
// card's, any other as given.
std::string propertyOf(std::string_view name) {
  if (zv::path::equalNoCase(name, "DISPLAYNAME")) return "PR_DISPLAY_NAME";
  if (zv::path::equalNoCase(name, "EMAIL")) return "PR_EMAIL_ADDRESS";
  return std::string(name);
}

// "[SMTP:a@b]" is the card's a@b.
std::string plainAddress(std::string_view value) {
  if (value.size() > 7 && value.substr(0, 6) == "[SMTP:" && value.back() == ']')
    return std::string(value.substr(6, value.size() - 7));
  return std::string(value);
}

bool setProperty(std::string_view name, std::string_view value) {
  if (!current.card) return false;
  const std::string property = propertyOf(name);
  return current.card->Set(property, property == "PR_EMAIL_ADDRESS" ? plainAddress(value) : std::string(value));
}

std::string text(const char* value) { return value ? value : ""; }

// A locator for properties that name a postoffice and an entry id.
std::string locatorFor(const std::string& properties) {
  const std::string postoffice = zv::directory::ReadProperty(properties, "POSTOFFICE").value_or("");
  std::string id = zv::directory::ReadProperty(properties, "DIRECTORYID").value_or("");
  if (id.size() >= 2 && id.front() == '[' && id.back() == ']') id = id.substr(1, id.size() - 2);
  const std::string mailbox = zv::directory::ReadProperty(properties, "MAILBOX").value_or("");
  if (postoffice.empty() || id.empty()) return "";
  std::string locator = std::string(kScheme) + postoffice + "/" + mailbox + "/$VCFROOT/[" + id + "]";
  return placeOf(locator) && locator.size() < kLocatorRoom ? locator : "";
}

void writeLocator(char* out, const std::string& locator) {
  if (out) std::memcpy(out, locator.c_str(), locator.size() + 1);
}

// A value in a buffer of this library, as the front hands it on.
int giveValue(const std::string& textValue, bool number, void** value, int32_t* length) {
  const size_t size = number ? sizeof(int32_t) : textValue.size() + 1;
  void* buffer = std::malloc(size);
  if (!buffer) return -1;
  if (number) {
    const int32_t n = static_cast<int32_t>(std::strtol(textValue.c_str(), nullptr, 10));
    std::memcpy(buffer, &n, sizeof n);
  } else {
    std::memcpy(buffer, textValue.c_str(), size);
  }
  *value = buffer;
  *length = static_cast<int32_t>(size);
  return 2;
}

}  // namespace

ZV_EXTERN_C int Generate_DirectoryLocatorID(char* locator, const char* properties) {
  const std::string made = locatorFor(text(properties));
  writeLocator(locator, made);
  return made.empty() ? 0 : 1;
}

ZV_EXTERN_C int Directory_CreateEntry(char* locator, const char* properties) {
  const std::string given = text(properties);
  const std::string made = locatorFor(given);
  writeLocator(locator, made);
  if (made.empty() || !open(made, true)) return 0;
  for (const char* name : {"DISPLAYNAME", "EMAIL"})
    if (auto value = zv::directory::ReadProperty(given, name)) setProperty(name, *value);
  return current.card->Save() ? 1 : 0;
}

ZV_EXTERN_C int Directory_DeleteEntry(const char* locator, const char* properties) {
  (void)properties;
  std::optional<Place> place = placeOf(text(locator));
  if (!place) return 0;
  if (current.locator == text(locator)) close();
  return ContactCard::Remove(place->folder, place->file) ? 1 : 0;
}

ZV_EXTERN_C int Directory_OpenEntry(const char* locator, const char* properties) {
  (void)properties;
  return open(text(locator), true) ? 1 : 0;
}

ZV_EXTERN_C int Directory_SelectEntry(const char* locator, const char* properties) {
  (void)properties;
  return open(text(locator), true) ? 1 : 0;
}

ZV_EXTERN_C int Directory_CloseEntry() {
  close();
  return 1;
}

ZV_EXTERN_C int GetPropertyType(const char* name) {
  const int32_t type = ContactCard::PropertyType(propertyOf(text(name)));
  return type != 0 ? type : kTextType;
}

ZV_EXTERN_C int DirectoryEntry_GetProperty(const char* locator, const char* name, void** value, int32_t* length) {
  if (!value || !length) return 0;
  *value = nullptr;
  *length = 0;
  if (locator && *locator && !open(locator)) return 0;
  if (!current.card) return 0;
  if (zv::path::equalNoCase(text(name), "PRS_DLID")) return giveValue(current.locator, false, value, length);
  const std::string property = propertyOf(text(name));
  std::optional<std::string> found = current.card->Get(property);
  if (!found) return 0;
  return giveValue(*found, ContactCard::PropertyType(property) == kNumberType, value, length);
}

ZV_EXTERN_C int DirectoryEntry_SetProperty(const char* locator, const char* name, const char* value) {
  if (locator && *locator && !open(locator)) return 0;
  return setProperty(text(name), text(value)) ? 1 : 0;
}

ZV_EXTERN_C int DirectoryEntry_FreeProperty(void* value) {
  std::free(value);
  return 1;
}

ZV_EXTERN_C int DirectoryEntry_Commit() { return current.card && current.card->Save() ? 1 : 0; }

ZV_EXTERN_C void* Memory_Allocate(int32_t size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }

ZV_EXTERN_C int Directory_FindFirstEntry() { return 0; }
ZV_EXTERN_C int Directory_FindNextEntry() { return 0; }
ZV_EXTERN_C int Directory_FindClose() { return 1; }
