// One directory entry as a vCard 2.1 card: the entry's properties, named as
// the directory front names them ("DISPLAYNAME", "EMAIL", "PR_SURNAME", ...),
// become the card's standard lines (FN, N, ORG, TEL;WORK;VOICE, ...), and a
// property without a standard line becomes an "X-ZV-<NAME>" line. Values
// are Windows-1252 texts as the front passes them; in the file a value with
// other than printable ASCII is UTF-8 (CHARSET=UTF-8), and one holding a
// control character is quoted-printable, so no value can end its line or
// start another. Lines of a card that this sink does not know are kept as
// they are when the card is written again.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zv::vcfsink {

// Keyed by the property's canonical name (see CanonicalPropertyName).
using CardProperties = std::map<std::string, std::string>;

struct Card {
  CardProperties properties;
  std::vector<std::string> otherLines;  // foreign lines, kept verbatim
};

// The name a property is kept under: the aliases of a standard line give
// its first name (PR_DISPLAY_NAME -> DISPLAYNAME, PR_EMAIL_ADDRESS and
// PR_BNP_Email1Address -> EMAIL), every other name is upper-cased. "" for
// a name that cannot be a card line (empty, or holding other than letters,
// digits, "_" and "-").
std::string CanonicalPropertyName(std::string_view name);

// The value a property is kept with: an EMAIL in the connector form
// "[SMTP:address]" is kept as the plain address.
std::string CanonicalPropertyValue(std::string_view canonicalName, std::string_view value);

// The card's text, CRLF lines from BEGIN:VCARD to END:VCARD. Empty values
// write no line.
std::string CardText(const Card& card);
Card ParseCard(std::string_view text);

}  // namespace zv::vcfsink
