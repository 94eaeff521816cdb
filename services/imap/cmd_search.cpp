// SEARCH and UID SEARCH: the messages of the selected folder that satisfy
// a list of search keys. The criteria are parsed once into a tree (a key
// list is AND, NOT and OR take the keys after them, parentheses group) and
// evaluated per message. Flags, subject, from, to, cc and arrival date come
// from the folder index; a message file is opened only for a key that needs
// it (size, other header fields, the body), and only as far as needed.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/ascii.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/fetch_session.h"
#include "services/imap/message_flags.h"
#include "services/imap/message_sets.h"
#include "services/imap/message_view.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "services/imap/session_view.h"
#include "store/api/header_rewrite.h"
#include "store/api/mail_folder.h"

namespace zv::imap {

namespace {

// What the index says of the messages of one snapshot: whether each can be
// searched, and the texts of index fields, each field taken from the index
// once for the snapshot and kept with it, so that searches of an unchanged
// folder do not walk the index again.
class IndexFacts {
 public:
  IndexFacts(zv::store::MailFolder& folder, const zv::store::FolderSnapshot& snapshot)
      : folder_(folder), snapshot_(snapshot) {}

  // The message has a plain file name and an element in the index.
  bool searchable(uint32_t number) const {
    return number >= 1 && number <= snapshot_.count() && snapshot_.messages()[number - 1].indexed;
  }

  // The text of an index field of a message.
  const std::string& field(const char* name, uint32_t number) {
    static const std::string none;
    std::shared_ptr<const std::vector<std::string>>& column = fields_[name];
    if (!column) column = folder_.fieldTexts(name);
    return number >= 1 && number <= column->size() ? (*column)[number - 1] : none;
  }

  std::string messagePath(std::string_view id) const { return folder_.messagePath(id); }

 private:
  zv::store::MailFolder& folder_;
  const zv::store::FolderSnapshot& snapshot_;
  std::unordered_map<std::string, std::shared_ptr<const std::vector<std::string>>> fields_;
};

// One message while the keys are tested: the view gives its UID and flags,
// the kept index facts its index fields; file facts are read when asked.
class SearchMessage {
 public:
  // position: in the index snapshot; number: the client's sequence number.
  // The flags are the view's own unless \Recent joins them.
  SearchMessage(uint32_t position, uint32_t number, const ViewedMessage& viewed, bool recent, IndexFacts& facts)
      : position_(position), number_(number), viewed_(viewed), recent_(recent), facts_(facts) {}
  uint32_t number() const { return number_; }
  uint32_t uid() const { return viewed_.uid; }
  const std::string& flags() {
    if (!recent_) return viewed_.flags;
    if (flags_.empty()) flags_ = WithRecent(viewed_.flags, true);
    return flags_;
  }
  const std::string& indexField(const char* name) const { return facts_.field(name, position_); }

  // The unfolded values of a header field, all of its lines.
  std::vector<std::string> headerValues(std::string_view name) {
    loadHeader();
    std::vector<std::string> values;
    for (const auto& [field, value] : fields_)
      if (field.size() == name.size() && strncasecmp(field.data(), name.data(), name.size()) == 0)
        values.push_back(value);
    return values;
  }
  std::string headerText() {
    loadHeader();
    return headerText_;
  }
  // The size FETCH RFC822.SIZE gives: the file's without the lines that
  // change with the flags (the index's size is the file's when indexed).
  uint64_t size() {
    zv::imap::MessageView view;
    if (view.open(path())) return view.size();
    const std::string& text = indexField("SIZE");
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) return std::strtoull(text.c_str(), nullptr, 10);
    return 0;
  }
  // The body (after the header) contains needle, letters without case.
  bool bodyContains(const std::string& needle);
  // The internal date's day: the index's, else the day the file was written.
  int arrivalDate();

 private:
  void loadHeader() {
    if (headerLoaded_) return;
    headerLoaded_ = true;
    zv::store::MessageHeaderLines header;
    if (!zv::store::ReadMessageHeaderLines(path(), header)) return;
    // The lines FETCH leaves out are not searched either.
    bool hidden = false;
    for (const std::string& line : header.lines) {
      const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
      if (!continuation) hidden = zv::imap::IsHiddenHeaderLine(line);
      if (hidden) continue;
      headerText_ += line;
      std::string text = line;
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
      if (continuation) {
        if (!fields_.empty()) fields_.back().second += text;
        continue;
      }
      const size_t colon = text.find(':');
      if (colon == std::string::npos) continue;
      std::string value = text.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      fields_.emplace_back(text.substr(0, colon), value);
    }
  }

  const std::string& path() {
    if (path_.empty()) path_ = facts_.messagePath(viewed_.id);
    return path_;
  }

  uint32_t position_;
  uint32_t number_;
  const ViewedMessage& viewed_;
  bool recent_;
  std::string flags_;
  IndexFacts& facts_;
  std::string path_;
  bool headerLoaded_ = false;
  std::string headerText_;
  std::vector<std::pair<std::string, std::string>> fields_;
};

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool containsNoCase(std::string_view text, std::string_view needle) {
  if (needle.empty() || needle.size() > text.size()) return false;
  return std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                     [](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

int isoDate(const std::string& text);

int SearchMessage::arrivalDate() {
  const int indexed = isoDate(indexField("RECEIVED"));
  if (indexed) return indexed;
  struct stat info {};
  if (::stat(path().c_str(), &info) != 0) return 0;
  struct tm fields {};
  const time_t written = info.st_mtim.tv_sec;
  if (!gmtime_r(&written, &fields)) return 0;
  return (fields.tm_year + 1900) * 10000 + (fields.tm_mon + 1) * 100 + fields.tm_mday;
}

bool SearchMessage::bodyContains(const std::string& needle) {
  if (needle.empty()) return false;
  const int file = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  // Chunks overlap by the needle's length, so no match is cut in two.
  std::string window;
  std::vector<char> buffer(65536);
  bool inBody = false;
  bool found = false;
  for (;;) {
    const ssize_t got = ::read(file, buffer.data(), buffer.size());
    if (got <= 0) break;
    window.append(buffer.data(), static_cast<size_t>(got));
    if (!inBody) {
      size_t end = window.find("\r\n\r\n");
      size_t skip = 4;
      const size_t bare = window.find("\n\n");
      if (bare != std::string::npos && (end == std::string::npos || bare < end)) {
        end = bare;
        skip = 2;
      }
      if (end == std::string::npos) {
        if (window.size() > (1u << 20)) window.erase(0, window.size() - 4);
        continue;
      }
      window.erase(0, end + skip);
      inBody = true;
    }
    if (containsNoCase(window, needle)) {
      found = true;
      break;
    }
    if (window.size() > needle.size()) window.erase(0, window.size() - needle.size() + 1);
  }
  ::close(file);
  return found;
}

// An address field as its addresses read: comments dropped, no blanks
// around "@" (so "<a (x)@ (y) b.org>" holds "a@b.org").
std::string addressText(std::string_view value) {
  std::string out;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' && i + 1 < value.size()) {
      if (!depth) out += value[++i];
      else ++i;
      continue;
    }
    if (quoted) {
      if (c == '"') quoted = false;
      out += c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && depth) {
      --depth;
    } else if (!depth) {
      if (c == '"') quoted = true;
      out += c;
    }
  }
  std::string tight;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ' ' || out[i] == '\t') {
      size_t next = i;
      while (next < out.size() && (out[next] == ' ' || out[next] == '\t')) ++next;
      const bool beforeAt = next < out.size() && out[next] == '@';
      const bool afterAt = !tight.empty() && tight.back() == '@';
      if (beforeAt || afterAt) {
        i = next - 1;
        continue;
      }
    }
    tight += out[i];
  }
  return tight;
}

bool addressContains(std::string_view value, std::string_view needle) {
  return containsNoCase(value, needle) || (value.find_first_of("(@") != std::string_view::npos &&
                                           containsNoCase(addressText(value), needle));
}

// y * 10000 + m * 100 + d, 0 when not a date.
int searchDate(std::string_view text) {
  static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  const size_t first = text.find('-');
  if (first == std::string_view::npos || first == 0 || first > 2) return 0;
  const size_t second = text.find('-', first + 1);
  if (second != first + 4) return 0;
  const std::string_view monthText = text.substr(first + 1, 3);
  int month = 0;
  for (int i = 0; i < 12; ++i)
    if (strncasecmp(monthText.data(), kMonths[i], 3) == 0) month = i + 1;
  const std::string_view yearText = text.substr(second + 1);
  if (!month || yearText.size() != 4) return 0;
  int day = 0, year = 0;
  for (char c : text.substr(0, first)) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    day = day * 10 + (c - '0');
  }
  for (char c : yearText) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
    year = year * 10 + (c - '0');
  }
  return day >= 1 && day <= 31 ? year * 10000 + month * 100 + day : 0;
}

// The date of an index date "YYYY-MM-DDTHH:MM:SS".
int isoDate(const std::string& text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return 0;
  return std::atoi(text.substr(0, 4).c_str()) * 10000 + std::atoi(text.substr(5, 2).c_str()) * 100 +
         std::atoi(text.substr(8, 2).c_str());
}

// The date of a Date header: "[Wkd,] d Mon yyyy ...".
int headerDate(std::string value) {
  const size_t comma = value.find(',');
  if (comma != std::string::npos) value = value.substr(comma + 1);
  std::vector<std::string> words;
  size_t at = 0;
  while (at < value.size() && words.size() < 3) {
    while (at < value.size() && value[at] == ' ') ++at;
    size_t end = at;
    while (end < value.size() && value[end] != ' ') ++end;
    if (end > at) words.push_back(value.substr(at, end - at));
    at = end;
  }
  if (words.size() < 3) return 0;
  return searchDate(words[0] + "-" + words[1] + "-" + words[2]);
}

// Truth tables over the six system flags: bit k of a table is the answer
// for the message whose flags are the bits of k (FlagSet bits).
using FlagTable = uint64_t;
constexpr FlagTable kEveryFlagCase = ~FlagTable{0};

// The cases in which a flag is present.
constexpr FlagTable flagPresent(zv::store::SystemFlag flag) {
  FlagTable table = 0;
  for (unsigned k = 0; k < 64; ++k)
    if (k & zv::store::FlagSet::bit(flag)) table |= FlagTable{1} << k;
  return table;
}

// The cases in which \Seen is present.
constexpr FlagTable seenCases() { return flagPresent(zv::store::SystemFlag::Seen); }

// A parsed key list.
struct SearchNode {
  using Test = std::function<bool(SearchMessage&)>;
  enum Kind { And, Not, Or, Leaf } kind = And;
  std::vector<std::unique_ptr<SearchNode>> children;
  Test test;
  // A leaf that reads only system flags, and its table.
  bool flagsOnly = false;
  FlagTable table = 0;

  // The table of the whole node when it reads only system flags.
  std::optional<FlagTable> flagTable() const {
    switch (kind) {
      case Leaf:
        if (!flagsOnly) return std::nullopt;
        return table;
      case Not: {
        const auto inner = children[0]->flagTable();
        if (!inner) return std::nullopt;
        return ~*inner;
      }
      case Or: {
        const auto a = children[0]->flagTable();
        const auto b = a ? children[1]->flagTable() : std::nullopt;
        if (!b) return std::nullopt;
        return *a | *b;
      }
      case And:
        break;
    }
    FlagTable all = kEveryFlagCase;
    for (const auto& child : children) {
      const auto inner = child->flagTable();
      if (!inner) return std::nullopt;
      all &= *inner;
    }
    return all;
  }

  bool matches(SearchMessage& message) const {
    switch (kind) {
      case And:
        for (const auto& child : children)
          if (!child->matches(message)) return false;
        return true;
      case Not:
        return !children[0]->matches(message);
      case Or:
        return children[0]->matches(message) || children[1]->matches(message);
      case Leaf:
        return test(message);
    }
    return false;
  }
};

class CriteriaParser {
 public:
  CriteriaParser(std::string_view text, uint32_t count, uint32_t highestUid)
      : text_(text), count_(count), highestUid_(highestUid) {}

  // Null on a syntax error.
  std::unique_ptr<SearchNode> parse() {
    auto list = parseList(false);
    if (!list || !atEnd()) return nullptr;
    return list;
  }

 private:
  void skipSpaces() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  bool atEnd() {
    skipSpaces();
    return at_ >= text_.size();
  }
  // An atom up to a space or parenthesis, or a quoted string.
  bool word(std::string& out, bool argument) {
    skipSpaces();
    out.clear();
    if (at_ >= text_.size()) return false;
    if (argument && text_[at_] == '"') {
      ++at_;
      while (at_ < text_.size() && text_[at_] != '"') {
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        out += text_[at_++];
      }
      if (at_ >= text_.size()) return false;
      ++at_;
      return true;
    }
    while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '(' && text_[at_] != ')') out += text_[at_++];
    return !out.empty();
  }

  std::unique_ptr<SearchNode> parseList(bool nested) {
    auto list = std::make_unique<SearchNode>();
    for (;;) {
      skipSpaces();
      if (at_ >= text_.size()) return nested ? nullptr : std::move(list);
      if (text_[at_] == ')') {
        if (!nested) return nullptr;
        ++at_;
        return list;
      }
      auto key = parseKey();
      if (!key) return nullptr;
      if (key->kind != SearchNode::And || !key->children.empty() || key->test) list->children.push_back(std::move(key));
    }
  }

  static std::unique_ptr<SearchNode> leaf(SearchNode::Test test) {
    auto node = std::make_unique<SearchNode>();
    node->kind = SearchNode::Leaf;
    node->test = std::move(test);
    return node;
  }

  static std::unique_ptr<SearchNode> flagLeaf(SearchNode::Test test, FlagTable table) {
    auto node = leaf(std::move(test));
    node->flagsOnly = true;
    node->table = table;
    return node;
  }

  static std::unique_ptr<SearchNode> flagTest(const char* flag, zv::store::SystemFlag system, bool present) {
    const std::string word = flag;
    const FlagTable table = present ? flagPresent(system) : ~flagPresent(system);
    return flagLeaf([word, present](SearchMessage& m) { return HasFlagWord(m.flags(), word) == present; }, table);
  }

  std::unique_ptr<SearchNode> parseKey() {
    skipSpaces();
    if (text_[at_] == '(') {
      ++at_;
      return parseList(true);
    }
    std::string key;
    if (!word(key, false)) return nullptr;
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "NOT" || upper == "OR") {
      auto node = std::make_unique<SearchNode>();
      node->kind = upper == "NOT" ? SearchNode::Not : SearchNode::Or;
      for (int i = upper == "NOT" ? 1 : 2; i > 0; --i) {
        if (atEnd()) return nullptr;
        auto operand = parseKey();
        if (!operand) return nullptr;
        node->children.push_back(std::move(operand));
      }
      return node;
    }
    using zv::store::SystemFlag;
    static const struct {
      const char* key;
      const char* flag;
      SystemFlag system;
      bool present;
    } kFlagKeys[] = {
        {"ANSWERED", "\\ANSWERED", SystemFlag::Answered, true},
        {"DELETED", "\\DELETED", SystemFlag::Deleted, true},
        {"DRAFT", "\\DRAFT", SystemFlag::Draft, true},
        {"FLAGGED", "\\FLAGGED", SystemFlag::Flagged, true},
        {"RECENT", "\\RECENT", SystemFlag::Recent, true},
        {"SEEN", "\\SEEN", SystemFlag::Seen, true},
        {"UNANSWERED", "\\ANSWERED", SystemFlag::Answered, false},
        {"UNDELETED", "\\DELETED", SystemFlag::Deleted, false},
        {"UNDRAFT", "\\DRAFT", SystemFlag::Draft, false},
        {"UNFLAGGED", "\\FLAGGED", SystemFlag::Flagged, false},
        {"UNSEEN", "\\SEEN", SystemFlag::Seen, false},
        {"OLD", "\\RECENT", SystemFlag::Recent, false},
    };
    for (const auto& flagKey : kFlagKeys)
      if (upper == flagKey.key) return flagTest(flagKey.flag, flagKey.system, flagKey.present);
    if (upper == "ALL") return flagLeaf([](SearchMessage&) { return true; }, kEveryFlagCase);
    if (upper == "NEW")
      return flagLeaf(
          [](SearchMessage& m) { return HasFlagWord(m.flags(), "\\RECENT") && !HasFlagWord(m.flags(), "\\SEEN"); },
          flagPresent(SystemFlag::Recent) & ~flagPresent(SystemFlag::Seen));
    std::string argument;
    auto takeArgument = [&]() { return word(argument, true); };
    if (upper == "KEYWORD" || upper == "UNKEYWORD") {
      if (!takeArgument()) return nullptr;
      const bool present = upper == "KEYWORD";
      const std::string flag = argument;
      return leaf([flag, present](SearchMessage& m) { return HasFlagWord(m.flags(), flag) == present; });
    }
    static const struct {
      const char* key;
      const char* indexField;  // from the index, else the file's header field
      const char* headerField;
      size_t indexLimit;  // the index keeps at most this many characters
    } kFieldKeys[] = {
        {"SUBJECT", "SUBJECT", nullptr, 4095}, {"FROM", "FROM", nullptr, 511}, {"TO", "TO", nullptr, 23999},
        {"CC", "CC", nullptr, 23999},          {"BCC", nullptr, "Bcc", 0},
    };
    for (const auto& fieldKey : kFieldKeys) {
      if (upper != fieldKey.key) continue;
      if (!takeArgument()) return nullptr;
      const std::string needle = argument;
      // Address fields match their addresses too, comments left out.
      const bool address = upper != "SUBJECT";
      auto contains = [address](std::string_view value, std::string_view needle) {
        return address ? addressContains(value, needle) : containsNoCase(value, needle);
      };
      if (fieldKey.indexField) {
        const char* field = fieldKey.indexField;
        const size_t limit = fieldKey.indexLimit;
        return leaf([field, needle, limit, contains](SearchMessage& m) {
          const std::string& indexed = m.indexField(field);
          if (contains(indexed, needle)) return true;
          // Only a field the index had to shorten is read from the file.
          if (indexed.size() < limit) return false;
          for (const std::string& value : m.headerValues(field))
            if (contains(value, needle)) return true;
          return false;
        });
      }
      const std::string header = fieldKey.headerField;
      return leaf([header, needle, contains](SearchMessage& m) {
        for (const std::string& value : m.headerValues(header))
          if (contains(value, needle)) return true;
        return false;
      });
    }
    if (upper == "HEADER") {
      std::string field;
      if (!word(field, true) || !takeArgument()) return nullptr;
      const std::string needle = argument;
      return leaf([field, needle](SearchMessage& m) {
        const std::vector<std::string> values = m.headerValues(field);
        // An empty string matches every message that has the field.
        if (needle.empty()) return !values.empty();
        for (const std::string& value : values)
          if (containsNoCase(value, needle)) return true;
        return false;
      });
    }
    if (upper == "BODY" || upper == "TEXT") {
      if (!takeArgument()) return nullptr;
      const std::string needle = argument;
      const bool withHeader = upper == "TEXT";
      return leaf([needle, withHeader](SearchMessage& m) {
        return (withHeader && containsNoCase(m.headerText(), needle)) || m.bodyContains(needle);
      });
    }
    if (upper == "BEFORE" || upper == "ON" || upper == "SINCE" || upper == "SENTBEFORE" || upper == "SENTON" ||
        upper == "SENTSINCE") {
      if (!takeArgument()) return nullptr;
      const int date = searchDate(argument);
      if (!date) return nullptr;
      const bool sent = upper.rfind("SENT", 0) == 0;
      const std::string comparison = sent ? upper.substr(4) : upper;
      return leaf([date, sent, comparison](SearchMessage& m) {
        int own = 0;
        if (sent) {
          const auto values = m.headerValues("Date");
          if (!values.empty()) own = headerDate(values[0]);
        } else {
          own = m.arrivalDate();
        }
        if (!own) return false;
        if (comparison == "BEFORE") return own < date;
        if (comparison == "ON") return own == date;
        return own >= date;
      });
    }
    if (upper == "LARGER" || upper == "SMALLER") {
      if (!takeArgument() || argument.empty() || !std::all_of(argument.begin(), argument.end(), ::isdigit))
        return nullptr;
      const uint64_t limit = std::strtoull(argument.c_str(), nullptr, 10);
      const bool larger = upper == "LARGER";
      return leaf([limit, larger](SearchMessage& m) { return larger ? m.size() > limit : m.size() < limit; });
    }
    if (upper == "UID") {
      if (!takeArgument()) return nullptr;
      std::vector<MessageSetItem> items;
      if (!ParseMessageSet(argument, items)) return nullptr;
      // "*" is the highest UID of the folder.
      const uint32_t highest = highestUid_;
      return leaf([items, highest](SearchMessage& m) { return inItems(items, m.uid(), highest); });
    }
    std::vector<MessageSetItem> items;
    if (ParseMessageSet(key, items)) {
      const uint32_t count = count_;
      return leaf([items, count](SearchMessage& m) { return inItems(items, m.number(), count); });
    }
    // An unknown word is no criterion.
    return std::make_unique<SearchNode>();
  }

  static bool inItems(const std::vector<MessageSetItem>& items, uint32_t value, uint32_t star) {
    for (const MessageSetItem& item : items) {
      uint32_t first = item.First ? item.First : star;
      uint32_t last = item.Last ? item.Last : star;
      if (first > last) std::swap(first, last);
      if (value >= first && value <= last) return true;
    }
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
  uint32_t count_;
  uint32_t highestUid_;
};

// " n", written in place.
void appendNumber(std::string& line, uint32_t number) {
  char text[12] = " ";
  const char* end = std::to_chars(text + 1, text + sizeof text, number).ptr;
  line.append(text, static_cast<size_t>(end - text));
}

// The numbers (or UIDs) of the messages of the snapshot whose flags the
// table takes; recent: the UIDs recent in the session.
void appendFlagMatches(std::string& line, FlagTable table, const zv::store::FolderSnapshot& snapshot,
                       const std::unordered_set<uint32_t>& recent, bool uids) {
  using zv::store::FlagSet;
  using zv::store::FolderSnapshot;
  using zv::store::SystemFlag;
  // \Recent is the session's: looked up only when the keys ask for it.
  constexpr unsigned kRecentShift = 5;
  static_assert(FlagSet::bit(SystemFlag::Recent) == 1u << kRecentShift);
  const std::vector<uint32_t>& uidList = snapshot.uids();
  char text[12] = " ";
  auto append = [&](size_t position) {
    const uint32_t number = uids ? uidList[position] : static_cast<uint32_t>(position + 1);
    const char* end = std::to_chars(text + 1, text + sizeof text, number).ptr;
    line.append(text, static_cast<size_t>(end - text));
  };
  if ((table & seenCases()) == 0) {
    // Only unseen messages match: those alone are looked at.
    const auto unseen = snapshot.unseenPositions();
    const bool byRecent = (table >> 32) != (table & 0xFFFFFFFFu);
    line.reserve(line.size() + unseen->size() * 7 + 2);
    for (uint32_t position : *unseen) {
      const zv::store::FolderMessage& message = snapshot.messages()[position];
      unsigned flags = FlagSet::systemBits(message.flags) & ~FlagSet::bit(SystemFlag::Recent);
      if (byRecent && recent.count(message.uid)) flags |= FlagSet::bit(SystemFlag::Recent);
      if ((table >> flags) & 1) append(position);
    }
    return;
  }
  const std::vector<uint8_t>& bits = snapshot.flagBits();
  const size_t count = bits.size();
  std::vector<uint8_t> recentBits;
  if ((table >> 32) != (table & 0xFFFFFFFFu) && !recent.empty()) {
    recentBits.assign(count, 0);
    for (uint32_t uid : recent)
      if (const long position = snapshot.positionOfUid(uid); position >= 0)
        recentBits[static_cast<size_t>(position)] = FlagSet::bit(SystemFlag::Recent);
  }
  line.reserve(line.size() + count * 7 + 2);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t own = bits[i];
    if (!(own & FolderSnapshot::kIndexedBit)) continue;
    const unsigned flags = (own & 0x1Fu) | (recentBits.empty() ? 0u : recentBits[i]);
    if ((table >> flags) & 1) append(i);
  }
}

int runSearch(Session& session, const char* arguments, bool uidCommand) {
  std::string_view criteria(arguments);
  while (!criteria.empty() && criteria.front() == ' ') criteria.remove_prefix(1);
  const size_t lineEnd = criteria.find_first_of("\r\n");
  if (lineEnd != std::string_view::npos) criteria = criteria.substr(0, lineEnd);
  if (zv::ascii::startsWithNoCase(criteria, "CHARSET ")) {
    criteria.remove_prefix(8);
    while (!criteria.empty() && criteria.front() == ' ') criteria.remove_prefix(1);
    if (!zv::ascii::startsWithNoCase(criteria, "US-ASCII")) {
      SendTaggedReply(session, "%s NO SEARCH does not support CHARSET qualifier.\r\n", session.command.Tag);
      return 0;
    }
    criteria.remove_prefix(8);
  }
  // Held until the lines are out, so that no push crosses them.
  LockedSessionView view(session);
  zv::store::MailFolder* folder = SessionMailFolder(session, true);
  const zv::store::FolderSnapshotPtr snapshot = folder ? folder->snapshot() : nullptr;
  if (!snapshot) {
    SendTaggedReply(session, "%s BAD SEARCH command unable to open folder index.\r\n", session.command.Tag);
    return 1;
  }
  // The client learns of new messages first (of expunges only in UID
  // SEARCH): its view gives the numbers, the index the facts.
  const zv::store::FolderSnapshotPtr shown = view.valid()
                                                 ? view.takeRecent(*folder, snapshot, session.selection.SelectedReadOnly != 0)
                                                 : snapshot;
  std::string line;
  if (view.valid()) {
    LockedSessionView::Update how;
    how.expunges = session.command.HoldExpunges == 0;
    line = view.update(ReadFolderView(shown), how);
  }
  const FolderViewPtr own = ReadFolderView(shown);
  const ViewedMessages& messages = view.valid() ? view.messages().messages : own->messages;
  const uint32_t count = static_cast<uint32_t>(messages.size());
  CriteriaParser parser(criteria, count, count ? messages.back().uid : 0);
  const std::unique_ptr<SearchNode> tree = parser.parse();
  line += "* SEARCH";
  IndexFacts facts(*folder, *shown);
  // Criteria that do not parse match no message.
  // A client that leaves ends the search.
  ClientWatch watch(session);
  const std::vector<uint32_t>& uids = shown->uids();
  const std::optional<FlagTable> table = tree ? tree->flagTable() : std::nullopt;
  const bool byFlags = table && (!view.valid() || view.knows(own)) && count == shown->count();
  if (byFlags) {
    // Keys of system flags only, over the snapshot's own view (message i is
    // the snapshot's i): a byte a message is looked at.
    if (watch.gone()) return 1;
    appendFlagMatches(line, *table, *shown, view.recentUids(), uidCommand);
    if (count) session.command.CurrentMessageNumber = static_cast<int32_t>(count);
  }
  // Both the view and the snapshot run by UID: each message's place in the
  // snapshot is found by walking the two together.
  size_t at = 0;
  for (uint32_t number = 1; tree && !byFlags && number <= count; ++number) {
    if (watch.gone()) return 1;
    const ViewedMessage& viewed = messages[number - 1];
    if (viewed.gone) continue;
    while (at < uids.size() && uids[at] < viewed.uid) ++at;
    const long position = at < uids.size() && uids[at] == viewed.uid ? static_cast<long>(at)
                                                                      : shown->positionOfUid(viewed.uid);
    if (position < 0 || !facts.searchable(static_cast<uint32_t>(position) + 1)) continue;
    SearchMessage message(static_cast<uint32_t>(position) + 1, number, viewed, view.recent(viewed.uid), facts);
    session.command.CurrentMessageNumber = static_cast<int32_t>(number);
    if (tree->matches(message)) appendNumber(line, uidCommand ? message.uid() : number);
  }
  line += "\r\n";
  if (uidCommand) session.command.CurrentMessageUID = 0;
  SendResponse(session, line.data(), static_cast<int>(line.size()), 0, 0);
  SendTaggedReply(session, "%s OK SEARCH command completed\r\n", session.command.Tag);
  return 1;
}

}  // namespace

int SearchCommand(Session& session, Command& command) {
  return runSearch(session, command.CommandArguments + std::strlen("SEARCH"), false);
}

int UidSearchCommand(Session& session, Command& command) {
  return runSearch(session, UidSubcommandArguments(command, "SEARCH"), true);
}

}  // namespace zv::imap
