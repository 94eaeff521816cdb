// The directory manager's shared routines.
#include "platform/change_batch.h"
#include "tools/dirmgr/form_directory.h"

#include <unordered_set>
#include <vector>

#include "common/settings/tables/directory_sinks.h"
#include "platform/automation/automation_error.h"
#include "platform/utf8.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"
#include "tools/dirmgr/local_object.h"

namespace zv::dirmgr {

namespace {

// Holds what the directory manager's windows have in common: a wildcard matcher, the filling of
// lists from automation objects, the row keys and the address map import. The searches share one
// pattern: set the query on the object, find the first, read the hit, then set the query again
// before finding the next, because the same properties carry both query and hit. Keys made by
// RowKey while listing are later turned back into ids by GetDirectoryEntryIDFromKey. The flag
// below is the one state kept between calls, false until ReadSinkMode has run.
bool sinkMode = false;

// decode moves i forward itself, hence the loop without a step. Matching on code points lets "?"
// take a whole character, not one byte of it.
std::u32string characters(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) out += zv::utf8::decode(text, i);
  return out;
}

// A bracketed set at pattern[p] (just after "["): whether c is in it, and
// where the pattern goes on. Nothing when the set is not closed.
std::optional<std::pair<bool, size_t>> matchSet(const std::u32string& pattern, size_t p, char32_t c) {
  bool negated = p < pattern.size() && pattern[p] == U'!';
  if (negated) ++p;
  bool in = false;
  // Lets a "]" right after "[" or "[!" be a member instead of the end: "[]a]" matches "]" or "a".
  bool first = true;
  while (p < pattern.size() && (first || pattern[p] != U']')) {
    first = false;
    char32_t low = pattern[p];
    char32_t high = low;
    // A "-" makes a range only with a character on both sides: "[a-c]" takes a to c, while "[a-]"
    // takes just "a" and "-". A range written backwards matches nothing.
    if (p + 2 < pattern.size() && pattern[p + 1] == U'-' && pattern[p + 2] != U']') {
      high = pattern[p + 2];
      p += 3;
    } else {
      ++p;
    }
    if (c >= low && c <= high) in = true;
  }
  // The closing "]" was never found. This covers "[]" too, whose "]" was taken as a member, so the
  // caller reads its "[" as a plain character.
  if (p >= pattern.size()) return std::nullopt;
  return std::make_pair(in != negated, p + 1);
}

// Matches the text from t against the pattern from p, to the end of both. It recurses at "*" only,
// trying the rest of the pattern at each later start: for "abc" and "a*c" the rest "c" fails at
// "b" and fits at "c". Several stars nest these tries, so the work grows quickly with their
// number.
bool like(const std::u32string& text, size_t t, const std::u32string& pattern, size_t p) {
  while (p < pattern.size()) {
    char32_t symbol = pattern[p];
    if (symbol == U'*') {
      while (p < pattern.size() && pattern[p] == U'*') ++p;
      if (p == pattern.size()) return true;
      for (size_t from = t; from <= text.size(); ++from)
        if (like(text, from, pattern, p)) return true;
      return false;
    }
    // Each symbol other than "*" uses up exactly one character, so none can match once the text
    // has run out.
    if (t >= text.size()) return false;
    char32_t c = text[t];
    if (symbol == U'?') {
      ++p;
    } else if (symbol == U'#') {
      if (c < U'0' || c > U'9') return false;
      ++p;
    } else if (symbol == U'[') {
      auto set = matchSet(pattern, p + 1, c);
      if (!set) {  // an open "[" stands for itself
        if (c != U'[') return false;
        ++p;
      } else {
        if (!set->first) return false;
        p = set->second;
      }
    } else {
      if (c != symbol) return false;
      ++p;
    }
    ++t;
  }
  // Text left over is a mismatch: "ab" does not fit "a", and an empty pattern fits only an empty
  // text.
  return t == text.size();
}

}  // namespace

void ReportRunTimeError(zv::console::Ui& ui, const std::exception& error) {
  std::string text;
  // Only the low 16 bits of the error number are shown, so 0x800A0035 appears as 53.
  if (auto* automationError = dynamic_cast<const automation::AutomationError*>(&error))
    text = "Run-time error '" + std::to_string(static_cast<uint32_t>(automationError->info().number) & 0xFFFF) +
           "':\n\n" + automationError->info().description;
  else
    text = std::string("Run-time error:\n\n") + error.what();
  ui.MsgBox(text, zv::console::MsgButtons::Ok, zv::console::MsgIcon::Error, kProgramTitle);
}

void ReadSinkMode() {
  sinkMode = zv::tools::readLocalDWORD(zv::settings::directory_sinks::SinksEnabled) == 1;
}

bool SinkMode() { return sinkMode; }

std::string GetToken(std::string_view text, std::string_view delimiter, int index) {
  if (index < 0) return "";
  // Searching for an empty delimiter would succeed at the same place for ever, so the whole text
  // counts as part 0 and there are no others.
  if (delimiter.empty()) return index == 0 ? std::string(text) : "";
  size_t start = 0;
  for (int part = 0;; ++part) {
    size_t at = text.find(delimiter, start);
    // For "a b c" and index 1, part 0 ends at 1, the start moves to 2 and "b" is returned. The
    // last part has no delimiter after it, and npos as length takes the rest.
    if (part == index) return std::string(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return "";
    start = at + delimiter.size();
  }
}

bool LikePattern(std::string_view text, std::string_view pattern) {
  return like(characters(text), 0, characters(pattern), 0);
}

std::optional<int> FindListIndex(const zv::console::Control& list, std::string_view pattern) {
  std::u32string wanted = characters(pattern);
  for (int i = 0; i < list.listCount(); ++i)
    if (like(characters(list.item(i)), 0, wanted, 0)) return i;
  return std::nullopt;
}

std::string PostofficeOfItem(const zv::console::Control& list) {
  if (list.listIndex() < 0 || list.listIndex() >= list.listCount()) return "";
  // Undoes the item text made by LoadPostoffices: "HQ - Global Address List" gives "HQ". This
  // relies on postoffice names without blanks.
  return GetToken(list.item(list.listIndex()), " ", 0);
}

void LoadPostoffices(zv::console::Control& list) {
  list.clearItems();
  LocalObject postoffices("ZVAOPO.Postoffice");
  auto setQuery = [&] {
    postoffices.setText("Account", "");
    postoffices.setText("Name", "");
    postoffices.setNumber("Status", -1);
  };
  setQuery();
  // An error here goes to the caller with the list already emptied; one from a later search just
  // ends the list with what was found so far.
  int32_t found = postoffices.call("FindFirstPostoffice");
  while (found == 1) {
    list.addItem(postoffices.text("Name") + kPostofficeItemSuffix);
    setQuery();
    try {
      found = postoffices.call("FindNextPostoffice");
    } catch (const automation::AutomationError&) {
      break;
    }
  }
  if (list.listCount() > 0) list.setListIndex(0);
}

// The first character tells the two forms apart for GetDirectoryEntryIDFromKey. Entries without an
// id that share address and display name get the same key, and so a single row.
std::string RowKey(const std::string& id, const std::string& mailAddress, const std::string& displayName) {
  if (!id.empty()) return "{" + id + "}";
  return "[EM:" + mailAddress + "][DN:" + displayName + "]";
}

// Braces are removed wherever they stand, so an id that has its own loses them as well: "{A-1}"
// becomes the key "{{A-1}}" and comes back as "A-1".
std::string GetDirectoryEntryIDFromKey(const std::string& key) {
  if (key.starts_with("{")) {
    std::string id;
    for (char c : key)
      if (c != '{' && c != '}') id += c;
    return id;
  }
  if (key.starts_with("[")) return "";
  return key;
}

void LoadDirectoryEntries(zv::console::Control& listView, const std::string& postoffice) {
  listView.clearRows();
  LocalObject directory("ZVAODP.Directory");
  auto setQuery = [&] {
    directory.setText("Account", postoffice);
    directory.setText("DirectoryEntryID", "");
    directory.setText("DirectoryLocatorID", "");
    directory.setText("DisplayName", "");
    directory.setText("MailAddress", "");
    directory.setNumber("EntryType", -1);
  };
  setQuery();
  if (directory.call("FindFirstDirectory") != 1) return;
  std::unordered_set<std::string> keys;
  for (;;) {
    try {
      std::string displayName = directory.text("DisplayName");
      std::string mailAddress = directory.text("MailAddress");
      std::string key = RowKey(directory.text("DirectoryEntryID"), mailAddress, displayName);
      // The set refuses a key it has seen, and the row is added only when the key is new.
      if (keys.insert(key).second) listView.addRow(key, {displayName, mailAddress});
    } catch (const automation::AutomationError&) {
      // This row is left out; the listing goes on.
    }
    setQuery();
    try {
      if (directory.call("FindNextDirectory") == 0) break;
    } catch (const automation::AutomationError&) {
      break;
    }
  }
}

int ImportFromAddressMap(const std::string& postoffice) {
  LocalObject maps("ZVAOAM.AddressMap");
  LocalObject directory("ZVAODP.Directory");
  // Status is left as the object holds it.
  auto setQuery = [&] {
    maps.setText("Account", postoffice);
    maps.setText("DestinationAddress", "");
    maps.setText("Scope", "");
    maps.setText("SourceAddress", "");
  };
  setQuery();
  if (maps.call("FindFirstAddressMap") != 1) return 0;
  int offered = 0;
  // The directory is rewritten once for all the maps.
  zv::batch::Scope batch;
  // The first map is already loaded, so the body runs before the next search. Maps that do not
  // qualify are passed over but still move the search on.
  do {
    std::string destination = maps.text("DestinationAddress");
    std::string source = maps.text("SourceAddress");
    size_t slash = destination.find('/');
    if (slash != std::string::npos && source.starts_with("[SMTP:") && !source.starts_with("[SMTP:*")) {
      // The mailbox between the slash and the closing bracket.
      std::string name = destination.substr(slash + 1);
      // With "[HQ/ann]" the part after the slash is "ann]", and dropping the last character leaves
      // "ann". pop_back on an empty string is undefined, hence the test.
      if (!name.empty()) name.pop_back();
      directory.setText("Account", maps.text("Account"));
      directory.setText("DirectoryEntryID", "");
      directory.setText("DirectoryLocatorID", "");
      directory.setText("DisplayName", name);
      directory.setNumber("EntryType", 0);
      directory.setText("MailAddress", source);
      directory.call("AddDirectory");
      // Counted whatever AddDirectory returns, so this is the number offered and may exceed the
      // number stored.
      ++offered;
    }
    setQuery();
  } while (maps.call("FindNextAddressMap") != 0);
  // A failed commit reports 0, however many were offered. An exception in the loop leaves without
  // reaching Commit at all.
  return batch.Commit() ? offered : 0;
}

}  // namespace zv::dirmgr
