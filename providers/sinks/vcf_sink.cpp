// The VCF directory sink's operations.
#include "providers/sinks/vcf_sink.h"

#include <cstdlib>
#include <cstring>

#include "providers/sinks/vcf_card.h"
#include "providers/sinks/vcf_store.h"

namespace zv::vcfsink {

namespace {

struct OpenCard {
  bool open = false;
  CardLocation location;
  Card card;
};
thread_local OpenCard openCard;

struct Walk {
  bool active = false;
  std::vector<CardLocation> cards;
  size_t at = 0;
  bool loaded = false;
  Card card;
};
thread_local Walk walk;

// Names the locator answers for; a card never holds them.
bool isLocatorProperty(std::string_view canonicalName) {
  return canonicalName == "POSTOFFICE" || canonicalName == "DLID" || canonicalName == "PRS_DLID" ||
         canonicalName == "PROTOCOL";
}

bool openCardAt(const CardLocation& location) {
  Card card;
  if (ReadCard(location, card) == CardRead::Failed) return false;
  openCard = {true, location, std::move(card)};
  return true;
}

// The open card for a locator given by the front, opened when it is another.
bool openFor(std::string_view locator) {
  std::optional<CardLocation> location = ParseLocator(locator);
  if (!location) return false;
  if (openCard.open && openCard.location == *location) return true;
  return openCardAt(*location);
}

bool copyLocator(std::span<char> out, const CardLocation& location) {
  std::string text = LocatorText(location);
  if (text.size() >= out.size()) return false;
  std::memcpy(out.data(), text.c_str(), text.size() + 1);
  return true;
}

std::optional<CardLocation> locationNamedBy(std::string_view properties) {
  return LocationFor(FirstElement(properties, "POSTOFFICE").value_or(""),
                     FirstElement(properties, "DIRECTORYID").value_or(""),
                     FirstElement(properties, "DISPLAYNAME").value_or(""),
                     CanonicalPropertyValue("EMAIL", FirstElement(properties, "EMAIL").value_or("")));
}

int copyOut(const std::string& text, void** value, int32_t* length) {
  char* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  if (buffer == nullptr) return 0;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *value = buffer;
  *length = static_cast<int32_t>(text.size() + 1);
  return 1;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PropertyElements(std::string_view properties) {
  std::vector<std::pair<std::string, std::string>> elements;
  size_t at = 0;
  while (at < properties.size() && properties[at] == '<') {
    size_t nameEnd = properties.find('>', at);
    if (nameEnd == std::string_view::npos) break;
    std::string name(properties.substr(at + 1, nameEnd - at - 1));
    std::string close = "</" + name + ">";
    size_t valueEnd = properties.find(close, nameEnd + 1);
    if (name.empty() || valueEnd == std::string_view::npos) break;
    elements.emplace_back(name, std::string(properties.substr(nameEnd + 1, valueEnd - nameEnd - 1)));
    at = valueEnd + close.size();
  }
  return elements;
}

std::optional<std::string> FirstElement(std::string_view properties, std::string_view name) {
  std::string open = "<" + std::string(name) + ">";
  std::string close = "</" + std::string(name) + ">";
  size_t start = properties.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  start += open.size();
  size_t end = properties.find(close, start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(properties.substr(start, end - start));
}

int GenerateLocator(std::span<char> locator, std::string_view properties) {
  if (locator.empty()) return 0;
  locator[0] = '\0';
  std::optional<CardLocation> location = locationNamedBy(properties);
  return location && copyLocator(locator, *location) ? 1 : 0;
}

int CreateEntry(std::span<char> locator, std::string_view properties) {
  if (locator.empty()) return 0;
  locator[0] = '\0';
  std::optional<CardLocation> location = locationNamedBy(properties);
  if (!location) return 0;
  Card card;
  for (const auto& [name, value] : PropertyElements(properties)) {
    std::string canonical = CanonicalPropertyName(name);
    if (canonical.empty() || isLocatorProperty(canonical)) continue;
    card.properties[canonical] = CanonicalPropertyValue(canonical, value);
  }
  if (!CreateCard(*location, card)) return 0;
  return copyLocator(locator, *location) ? 1 : 0;
}

int DeleteEntry(std::string_view locator) {
  std::optional<CardLocation> location = ParseLocator(locator);
  if (!location) return 0;
  if (openCard.open && openCard.location == *location) openCard = {};
  return DeleteCard(*location) ? 1 : 0;
}

int OpenEntry(std::string_view locator) { return openFor(locator) ? 1 : 0; }

int CloseEntry() {
  openCard = {};
  return 1;
}

int GetProperty(const char* locator, std::string_view name, void** value, int32_t* length) {
  if (value == nullptr || length == nullptr) return 0;
  const Card* card = nullptr;
  const CardLocation* location = nullptr;
  if (locator == nullptr) {
    if (!walk.active || walk.at >= walk.cards.size()) return 0;
    if (!walk.loaded) {
      walk.card = {};
      if (ReadCard(walk.cards[walk.at], walk.card) == CardRead::Failed) return 0;
      walk.loaded = true;
    }
    card = &walk.card;
    location = &walk.cards[walk.at];
  } else {
    if (*locator != '\0' ? !openFor(locator) : !openCard.open) return 0;
    card = &openCard.card;
    location = &openCard.location;
  }
  std::string canonical = CanonicalPropertyName(name);
  if (canonical.empty()) return 0;
  if (canonical == "DLID" || canonical == "PRS_DLID") return copyOut(LocatorText(*location), value, length);
  if (canonical == "POSTOFFICE") return copyOut(location->postoffice, value, length);
  auto found = card->properties.find(canonical);
  if (found == card->properties.end() || found->second.empty()) return 0;
  return copyOut(found->second, value, length);
}

int SetProperty(std::string_view locator, std::string_view name, std::string_view value) {
  if (!locator.empty() && !openFor(locator)) return 0;
  if (!openCard.open) return 0;
  std::string canonical = CanonicalPropertyName(name);
  if (canonical.empty()) return 0;
  if (isLocatorProperty(canonical)) return 1;
  openCard.card.properties[canonical] = CanonicalPropertyValue(canonical, value);
  return 1;
}

int Commit() {
  if (!openCard.open) return 0;
  return WriteCard(openCard.location, openCard.card) ? 1 : 0;
}

int FindFirst() {
  walk = {};
  walk.active = true;
  walk.cards = AllCards();
  return walk.cards.empty() ? 0 : 1;
}

int FindNext() {
  if (!walk.active || walk.at >= walk.cards.size()) return 0;
  ++walk.at;
  walk.loaded = false;
  return walk.at < walk.cards.size() ? 1 : 0;
}

int FindClose() {
  walk = {};
  return 1;
}

}  // namespace zv::vcfsink
