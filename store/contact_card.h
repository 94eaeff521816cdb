// One contact card of a contacts folder, for callers outside the store (the
// directory's VCF sink): read from its vCard file, or started empty when the
// file is not there yet, its contact properties read and set by id
// (PR_GIVEN_NAME, PR_EMAIL_ADDRESS, ...: the map of contacts.h), and saved
// whole, after which the folder's index is brought in line with its files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zv::store {

class ContactCard {
 public:
  // The card file <folder>/<fileName> (a plain name); nothing when the name
  // is no path component or the card cannot be made.
  static std::optional<ContactCard> Open(const std::string& folder, const std::string& fileName);
  ~ContactCard();
  ContactCard(ContactCard&&) noexcept;
  ContactCard& operator=(ContactCard&&) noexcept;

  // The value of a property id (a number in decimal); nothing when the card
  // has none or the id is unknown.
  std::optional<std::string> Get(const std::string& propertyId) const;
  // False for an unknown id or a value holding a line break (a card line
  // ends there).
  bool Set(const std::string& propertyId, const std::string& value);
  // Writes the card whole (the folder is made when missing); false when it
  // could not be written.
  bool Save();

  // Removes the card file and brings the index in line; false when it was not there.
  static bool Remove(const std::string& folder, const std::string& fileName);
  // The value type of a property id (7 a 32-bit number, 8 a text); 0 when unknown.
  static int32_t PropertyType(const std::string& propertyId);

 private:
  struct State;
  explicit ContactCard(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace zv::store
