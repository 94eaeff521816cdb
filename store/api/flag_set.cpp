/*
 * Turns flag text into words and back, and answers questions about either form. The static
 * functions read a text in place through one word walker, while a FlagSet keeps the words in order
 * and mirrors the system flags among them in a bit mask. Every word enters a set through append,
 * which keeps the two in step. Parsing appends words as they come; add first normalises the
 * spelling and drops repeats.
 */
#include "store/api/flag_set.h"

#include <strings.h>

namespace zv::store {
namespace {

// In the order of SystemFlag: systemFlagOf casts an index here to the enum and storedWord goes the
// other way, so both lists have to change together.
constexpr const char* kSystemWords[] = {"\\SEEN", "\\DELETED", "\\ANSWERED", "\\FLAGGED", "\\DRAFT", "\\RECENT"};

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool separator(char c) { return c == ' ' || c == '(' || c == ')'; }

// Calls visit(word) for each word of the text until it returns true.
template <typename Visit>
bool anyWord(std::string_view text, Visit visit) {
  // Runs of separators count as one and an empty word is never visited, so visitors may read
  // word[0]. "(\SEEN  $Work)" gives "\SEEN" and "$Work".
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && separator(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !separator(text[end])) ++end;
    if (end > at && visit(text.substr(at, end - at))) return true;
    at = end;
  }
  return false;
}

}  // namespace

FlagSet FlagSet::parse(std::string_view text) {
  FlagSet flags;
  anyWord(text, [&flags](std::string_view word) {
    flags.append(std::string(word));
    return false;
  });
  return flags;
}

bool FlagSet::holds(std::string_view text, std::string_view word) {
  return anyWord(text, [word](std::string_view present) { return sameWord(present, word); });
}

bool FlagSet::systemFlagOf(std::string_view word, SystemFlag& flag) {
  for (size_t i = 0; i < std::size(kSystemWords); ++i) {
    if (!sameWord(word, kSystemWords[i])) continue;
    flag = static_cast<SystemFlag>(i);
    return true;
  }
  return false;
}

uint8_t FlagSet::systemBits(std::string_view text) {
  uint8_t bits = 0;
  anyWord(text, [&bits](std::string_view word) {
    SystemFlag flag;
    // The backslash test spares keywords the table search. "\SEEN $Work \DRAFT" gives 1 | 16 = 17.
    if (word[0] == '\\' && systemFlagOf(word, flag)) bits |= bit(flag);
    return false;
  });
  return bits;
}

std::string FlagSet::storedWord(std::string_view word) {
  SystemFlag flag;
  return systemFlagOf(word, flag) ? kSystemWords[static_cast<size_t>(flag)] : std::string(word);
}

bool FlagSet::has(std::string_view word) const {
  SystemFlag flag;
  if (systemFlagOf(word, flag)) return has(flag);
  for (const std::string& present : words_)
    if (sameWord(present, word)) return true;
  return false;
}

void FlagSet::append(std::string word) {
  SystemFlag flag;
  // The flag is looked up before the word is moved away.
  if (systemFlagOf(word, flag)) system_ |= bit(flag);
  words_.push_back(std::move(word));
}

void FlagSet::add(std::string_view word) {
  if (!has(word)) append(storedWord(word));
}

void FlagSet::remove(std::string_view word) {
  std::vector<std::string> kept;
  for (std::string& present : words_)
    if (!sameWord(present, word)) kept.push_back(std::move(present));
  words_.clear();
  // The mask is rebuilt from the kept words, so a bit goes only when no spelling of its flag is
  // left.
  system_ = 0;
  for (std::string& present : kept) append(std::move(present));
}

FlagSet FlagSet::edited(Edit edit, const std::vector<std::string>& words) const {
  FlagSet result;
  switch (edit) {
    case Edit::Replace:
      for (const std::string& word : words)
        if (!sameWord(word, "\\RECENT")) result.add(word);
      // Taken from the present set, not from the client's words: "\SEEN \RECENT" replaced by
      // "\flagged" becomes "\FLAGGED \RECENT".
      if (has(SystemFlag::Recent)) result.append("\\RECENT");
      return result;
    case Edit::Add:
      result = *this;
      for (const std::string& word : words)
        if (!sameWord(word, "\\RECENT")) result.add(word);
      return result;
    case Edit::Remove:
      for (const std::string& present : words_) {
        bool named = false;
        for (const std::string& word : words)
          if (sameWord(present, word) && !sameWord(word, "\\RECENT")) named = true;
        if (!named) result.append(present);
      }
      return result;
  }
  return result;
}

std::string FlagSet::text() const {
  std::string text;
  for (const std::string& word : words_) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

}  // namespace zv::store
