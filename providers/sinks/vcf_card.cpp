// Directory entries as vCard 2.1 cards.
#include "providers/sinks/vcf_card.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "common/charset.h"
#include "platform/paths.h"

namespace zv::vcfsink {

namespace {

// A standard card line: its name with its type parameters, and the
// properties it holds (one, or one per component of a structured value).
struct StandardLine {
  // Upper case is required here, because ParseCard puts names and types in upper case before it
  // compares them.
  const char* name;                        // "TEL;WORK;VOICE"
  bool structured;                         // components separated by ";"
  // A nullptr keeps its place in the list, so the components after it stay at their own positions.
  std::vector<const char*> components;     // property per component, from 1; nullptr for none
};

// Both CardText and ParseCard work from this table, so a new row is written and read at once. Its
// order is the order of the lines in a card. A property without a row goes out under the X-ZV-
// prefix, and such lines are still read if the property gets a row later.
const std::vector<StandardLine>& standardLines() {
  static const std::vector<StandardLine> lines = {
      {"N", true, {"PR_SURNAME", "PR_GIVEN_NAME", "PR_MIDDLE_NAME", "PR_DISPLAY_NAME_PREFIX"}},
      {"FN", false, {"DISPLAYNAME"}},
      {"NICKNAME", false, {"PR_NICKNAME"}},
      {"ORG", true, {"PR_COMPANY_NAME", "PR_DEPARTMENT_NAME"}},
      {"TITLE", false, {"PR_TITLE"}},
      {"TEL;WORK;VOICE", false, {"PR_OFFICE_TELEPHONE_NUMBER"}},
      {"TEL;HOME;VOICE", false, {"PR_HOME_TELEPHONE_NUMBER"}},
      {"TEL;CELL;VOICE", false, {"PR_CELLULAR_TELEPHONE_NUMBER"}},
      {"ADR;WORK", true,
       {nullptr, nullptr, "PR_STREET_ADDRESS", "PR_LOCALITY", "PR_STATE_OR_PROVINCE", "PR_POSTAL_CODE", "PR_COUNTRY"}},
      {"EMAIL;PREF;INTERNET", false, {"EMAIL"}},
  };
  return lines;
}

constexpr std::string_view kExtensionPrefix = "X-ZV-";

bool isStandardProperty(std::string_view name) {
  for (const StandardLine& line : standardLines())
    for (const char* component : line.components)
      if (component != nullptr && name == component) return true;
  return false;
}

// Empty parts are kept, so "A;;B" gives three. There is at least one part even for an empty text,
// which is why callers may use parts[0] unchecked.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A line's identity: its name and its type parameters as a set, so that
// TEL;VOICE;WORK is the same line as TEL;WORK;VOICE.
struct LineName {
  std::string base;
  std::set<std::string> types;
  bool operator==(const LineName&) const = default;
};

LineName lineNameOf(std::string_view standardName) {
  std::vector<std::string> parts = split(standardName, ';');
  LineName name{parts[0], {}};
  for (size_t i = 1; i < parts.size(); ++i) name.types.insert(parts[i]);
  return name;
}

std::string escapeComponent(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == ';') out += '\\';
    out += c;
  }
  return out;
}

// Undoes escapeComponent: "Acme\; Inc;Sales" gives "Acme; Inc" and "Sales". A backslash before any
// other character, or at the end, is ordinary text.
std::vector<std::string> splitComponents(std::string_view text) {
  // Starting with one empty part keeps back() valid and makes an empty text one empty component.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == ';')) {
      parts.back() += text[++i];
    } else if (c == ';') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// The argument is unsigned because a plain char may be negative from 0x80 up and would then count
// as a control character.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The line for a value: its parameters and its text as stored.
std::string encodedLine(std::string_view name, std::string_view value) {
  bool control = std::any_of(value.begin(), value.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); });
  bool eightBit = std::any_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // The conversion comes before the quoted-printable step, so the bytes that get escaped are those
  // of the UTF-8 text.
  std::string text = eightBit ? Windows1252ToUtf8(value) : std::string(value);
  std::string line(name);
  if (eightBit) line += ";CHARSET=UTF-8";
  if (control) {
    line += ";ENCODING=QUOTED-PRINTABLE:";
    // Room for "=", two digits and the closing zero.
    char hex[4];
    for (char c : text) {
      unsigned char byte = static_cast<unsigned char>(c);
      // Blanks are escaped along with control and eight-bit bytes, and "=" because it opens an
      // escape.
      if (byte > 0x20 && byte < 0x7F && byte != '=') {
        line += c;
      } else {
        std::snprintf(hex, sizeof hex, "=%02X", byte);
        line += hex;
      }
    }
  } else {
    line += ':';
    line += text;
  }
  return line + "\r\n";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// An "=" without two hex digits behind it stays in the text, so "50=zz" is unchanged. A single "="
// at the very end is dropped.
std::string decodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=') {
      int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
      int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
      if (i + 1 == text.size()) break;  // a soft line end
    }
    out += text[i];
  }
  return out;
}

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

std::string CanonicalPropertyName(std::string_view name) {
  // The characters that structure a line, such as ":", ";" and line ends, are refused, so a name
  // that passes can follow the X-ZV- prefix as it is.
  if (name.empty() || !std::all_of(name.begin(), name.end(), isNameCharacter)) return "";
  std::string upper = zv::path::upperCase(name);
  if (upper == "PR_DISPLAY_NAME") return "DISPLAYNAME";
  if (upper == "PR_EMAIL_ADDRESS" || upper == "PR_BNP_EMAIL1ADDRESS") return "EMAIL";
  return upper;
}

std::string CanonicalPropertyValue(std::string_view canonicalName, std::string_view value) {
  // More than seven characters means that something stands between the brackets. "[SMTP:]" is left
  // as it is and does not become an empty address.
  if (canonicalName == "EMAIL" && value.size() > 7 && value.starts_with("[SMTP:") && value.ends_with("]"))
    return std::string(value.substr(6, value.size() - 7));
  return std::string(value);
}

std::string CardText(const Card& card) {
  // A missing property, an empty one and an unused component all give "", so the code below treats
  // them alike.
  auto valueOf = [&](const char* property) -> std::string {
    if (property == nullptr) return "";
    auto found = card.properties.find(property);
    return found == card.properties.end() ? "" : found->second;
  };
  std::string text = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
  for (const StandardLine& line : standardLines()) {
    std::string value;
    if (line.structured) {
      std::vector<std::string> components;
      // Each component is escaped before joining, so the bare semicolons in the result are
      // separators only.
      for (const char* property : line.components) components.push_back(escapeComponent(valueOf(property)));
      while (!components.empty() && components.back().empty()) components.pop_back();
      // Empty components in front or in the middle keep their separator: a given name Ann without
      // a surname is written as ";Ann".
      for (size_t i = 0; i < components.size(); ++i) value += (i > 0 ? ";" : "") + components[i];
    } else {
      value = valueOf(line.components[0]);
    }
    if (!value.empty()) text += encodedLine(line.name, value);
  }
  // The properties the table doesn't know follow after all standard lines.
  for (const auto& [name, value] : card.properties)
    if (!value.empty() && !isStandardProperty(name)) text += encodedLine(std::string(kExtensionPrefix) + name, value);
  for (const std::string& line : card.otherLines) text += line + "\r\n";
  return text + "END:VCARD\r\n";
}

Card ParseCard(std::string_view text) {
  Card card;
  // Splitting at LF and then taking off a CR accepts both kinds of line end.
  for (std::string line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      card.otherLines.push_back(line);
      continue;
    }
    // The first colon ends the parameters, and later ones belong to the value, as in
    // "FN:END:VCARD".
    std::vector<std::string> parameters = split(std::string_view(line).substr(0, colon), ';');
    std::string base = zv::path::upperCase(parameters[0]);
    // The store's cards write "BEGIN: VCARD" with a blank.
    if (base == "BEGIN" || base == "END" || base == "VERSION" || base == "REV") continue;
    LineName name{base, {}};
    bool quotedPrintable = false;
    bool utf8 = false;
    // Encoding and charset say how the value is stored and are kept out of the line's identity.
    // Otherwise "TEL;CELL;VOICE;ENCODING=QUOTED-PRINTABLE" would not match its row.
    for (size_t i = 1; i < parameters.size(); ++i) {
      std::string parameter = zv::path::upperCase(parameters[i]);
      if (parameter == "ENCODING=QUOTED-PRINTABLE" || parameter == "QUOTED-PRINTABLE")
        quotedPrintable = true;
      else if (parameter.starts_with("CHARSET="))
        utf8 = parameter == "CHARSET=UTF-8";
      else if (parameter.starts_with("TYPE="))
        name.types.insert(parameter.substr(5));
      else if (parameter != "ENCODING=8BIT" && parameter != "8BIT")
        name.types.insert(parameter);
    }
    std::string value = line.substr(colon + 1);
    // The steps of encodedLine are undone in reverse order: first quoted-printable, then the
    // charset, and the escaped semicolons last, in splitComponents.
    if (quotedPrintable) value = decodeQuotedPrintable(value);
    if (utf8) value = Utf8ToWindows1252KeepingBytes(value);

    const StandardLine* standard = nullptr;
    for (const StandardLine& candidate : standardLines())
      if (lineNameOf(candidate.name) == name) standard = &candidate;
    if (standard != nullptr && standard->structured) {
      std::vector<std::string> components = splitComponents(value);
      // The shorter of the two lists decides how many are taken. A component that is present but
      // empty is stored as an empty property, and CardText treats that as missing.
      for (size_t i = 0; i < standard->components.size() && i < components.size(); ++i)
        if (standard->components[i] != nullptr) card.properties[standard->components[i]] = components[i];
    } else if (standard != nullptr) {
      card.properties[standard->components[0]] = value;
    } else if (name.types.empty() && base.starts_with(kExtensionPrefix) &&
               !CanonicalPropertyName(base.substr(kExtensionPrefix.size())).empty()) {
      // The name goes through the same folding as a caller's, so X-ZV-MAILBOX becomes MAILBOX and
      // an alias lands under its common name.
      card.properties[CanonicalPropertyName(base.substr(kExtensionPrefix.size()))] = value;
    } else {
      // The raw line is kept, not the decoded value, so CardText can write it back with its own
      // parameters and encoding.
      card.otherLines.push_back(line);
    }
  }
  return card;
}

}  // namespace zv::vcfsink
