// Where the VCF sink keeps its cards: one file per directory entry in
// <Data Directory>/DIRECTORY/<postoffice>/, named after the entry's id
// (the id itself when it ends in ".VCF", else the id and ".VCF"). An entry
// is named by its locator "VCF://<postoffice>/<file name>". Both parts are
// single path components, so a locator never reaches outside its folder.
// Cards are replaced whole (a temporary file renamed over the card).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/sinks/vcf_card.h"

namespace zv::vcfsink {

inline constexpr std::string_view kLocatorScheme = "VCF://";
// The room the directory front gives a locator, with its terminator.
inline constexpr size_t kLocatorSize = 2048;

// A card of the postoffice's directory ("VCF://<postoffice>/<file>", below
// the data directory), or a mailbox's own contact card
// ("VCF://<postoffice>/<mailbox>/$VCFROOT/[<item>]", the console's form, in
// the postoffice's contact folder as <item>.VCF).
struct CardLocation {
  std::string postoffice{};
  std::string file{};
  std::string mailbox{};  // set for a mailbox's own card
  bool operator==(const CardLocation&) const = default;
};

// Nothing for a locator of another scheme, or whose parts are not single
// path components, or whose file does not end in ".VCF".
std::optional<CardLocation> ParseLocator(std::string_view locator);
std::string LocatorText(const CardLocation& location);

// The location of an entry's card. An entry without id is named from its
// display name and address ("NOID-" and 16 hexadecimal digits), so that
// every look-up of it finds the same card. Nothing when the postoffice or
// the id cannot be a file name, or the locator would not fit its room.
std::optional<CardLocation> LocationFor(std::string_view postoffice, std::string_view id,
                                        std::string_view displayName, std::string_view email);

// <Data Directory>/DIRECTORY (<ZELVANE_HOME>/data/DIRECTORY without one).
std::string DirectoryRoot();
std::string CardPath(const CardLocation& location);

// The card files are reached from the mail root (a mailbox's card) or the
// directory root without following a link: a link in place of a folder
// (VCFROOT, a postoffice's folder) or of a card is refused, with an error
// event that names it, and what it leads to is left alone.
enum class CardRead { Read, Missing, Failed };
CardRead ReadCard(const CardLocation& location, Card& card);
// Replaces the card whole, creating its postoffice folder.
bool WriteCard(const CardLocation& location, const Card& card);
// As WriteCard, but false (and nothing written) when the card exists.
bool CreateCard(const CardLocation& location, const Card& card);
bool DeleteCard(const CardLocation& location);
// Every card, postoffice by postoffice, each folder in listing order.
std::vector<CardLocation> AllCards();

}  // namespace zv::vcfsink
