// ".reg" text: export of a key with its subkeys, and import. An import is
// parsed whole before anything changes, so a faulty file changes nothing.
// Unicode files (UTF-16LE with its byte order mark, as the Windows tool
// writes them) are read as well; their texts become UTF-8.
#include "platform/registry_internal.h"

namespace zv::reg {
namespace {

// Export writes the header and then walks the key tree, handing each value to formatValueLine.
// Import turns the text into logical lines, gathers them into a list of Sections, one per
// bracketed key line, and then applies that list to the store. Value lines belong to the last
// Section in the list, so the order of lines in the text matters. Both directions share the value
// syntax in detail, which lets exported text be imported again.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";

std::string hiveName(Hive hive) {
  return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// Depth first: a key's own section comes before those of its subkeys, and the blank line ends each
// section. An empty key is the hive root, so no "\" is put before it or its children.
void exportKey(Hive hive, const std::string& key, std::string& text) {
  text += '[';
  text += hiveName(hive);
  if (!key.empty()) text += "\\" + key;
  text += "]\n";
  for (const NamedValue& value : values(hive, key)) {
    text += detail::formatValueLine(value);
    text += '\n';
  }
  text += '\n';
  for (const std::string& sub : subkeys(hive, key)) exportKey(hive, key.empty() ? sub : key + "\\" + sub, text);
}

struct Section {
  size_t line = 0;
  bool remove = false;
  Hive hive = Hive::LocalMachine;
  std::string key;
  std::vector<detail::ValueChange> changes;
};

std::string lineError(size_t line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

}  // namespace

std::string exportRegText(Hive hive, std::string_view key) {
  // A missing key gives an empty text, while a key without values still gives the header and its
  // section line.
  std::optional<std::string> stored = detail::storedKeyName(hive, key);
  if (!stored) return {};
  std::string text(kHeader);
  text += "\n\n";
  exportKey(hive, *stored, text);
  return text;
}

bool importRegText(std::string_view input, std::string* error) {
  std::string converted;
  bool wide = false;
  if (input.size() >= 2 && static_cast<uint8_t>(input[0]) == 0xFF && static_cast<uint8_t>(input[1]) == 0xFE) {
    converted = detail::utf16leToUtf8(input.substr(2));
    // input is a view into converted from here on, so converted has to live as long as the parsing
    // does.
    input = converted;
    wide = true;
  } else if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") {
    input.remove_prefix(3);
  }
  auto fail = [&](std::string what) {
    if (error) *error = std::move(what);
    return false;
  };

  std::vector<Section> sections;
  bool headerSeen = false;
  for (const detail::LogicalLine& line : detail::logicalLines(input)) {
    const std::string& text = line.text;
    if (text.empty() || text[0] == ';') continue;
    if (!headerSeen) {
      if (text == kHeader) {
        headerSeen = true;
        continue;
      }
      if (text == kOldHeader) {
        headerSeen = true;
        // Under this header the bytes of hex strings are taken as they stand, even if the file
        // itself was UTF-16.
        wide = false;
        continue;
      }
      return fail(lineError(line.number, "not a registry file (expected \"" + std::string(kHeader) + "\")"));
    }
    if (text[0] == '[') {
      // A lone "[" fails here too, so the text has at least two characters and size() - 2 below
      // cannot wrap around.
      if (text.back() != ']') return fail(lineError(line.number, "unterminated key name"));
      Section section;
      section.line = line.number;
      std::string_view name = std::string_view(text).substr(1, text.size() - 2);
      if (!name.empty() && name[0] == '-') {
        section.remove = true;
        name.remove_prefix(1);
      }
      if (!parseHivePath(name, section.hive, section.key))
        return fail(lineError(line.number, "unknown hive in [" + std::string(name) + "]"));
      sections.push_back(std::move(section));
      continue;
    }
    if (sections.empty()) return fail(lineError(line.number, "value outside a key section"));
    Section& section = sections.back();
    if (section.remove) return fail(lineError(line.number, "value in a section that deletes its key"));
    detail::ValueChange change;
    std::string what;
    if (!detail::parseValueLine(text, change.name, change.value, wide, what))
      return fail(lineError(line.number, what));
    if (change.name.find('\0') != std::string::npos) return fail(lineError(line.number, "zero byte in a value name"));
    section.changes.push_back(std::move(change));
  }
  if (!headerSeen) return fail("not a registry file (expected \"" + std::string(kHeader) + "\")");

  // Sections run in text order, so [-K] followed by [K] empties a key and fills it anew. A failure
  // stops the loop, and sections applied before it stay applied.
  for (const Section& section : sections) {
    if (section.remove) {
      // deleteKey returns false for a missing key, so existence is asked first: deleting what is
      // not there counts as done.
      if (keyExists(section.hive, section.key) && !deleteKey(section.hive, section.key))
        return fail(lineError(section.line, "cannot delete the key"));
      continue;
    }
    // Called even with no changes, because a section without values still creates its key.
    if (!detail::applyChanges(section.hive, section.key, section.changes))
      return fail(lineError(section.line, "cannot write the key"));
  }
  return true;
}

}  // namespace zv::reg
