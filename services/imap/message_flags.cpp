#include "services/imap/message_flags.h"

#include <strings.h>

namespace zv::imap {

namespace {

bool sameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

void appendWord(std::string& flags, std::string_view word) {
  if (!flags.empty()) flags += ' ';
  flags += word;
}

}  // namespace

std::vector<std::string> FlagWords(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '(' || text[at] == ')')) ++at;
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '(' && text[end] != ')') ++end;
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string StoredFlagWord(std::string_view word) {
  static const char* kSystemFlags[] = {"\\SEEN", "\\DELETED", "\\ANSWERED", "\\FLAGGED", "\\DRAFT", "\\RECENT"};
  for (const char* system : kSystemFlags)
    if (sameWord(word, system)) return system;
  return std::string(word);
}

bool HasFlagWord(std::string_view flags, std::string_view word) {
  // The words walked in place: STORE asks this several times a message.
  size_t at = 0;
  while (at < flags.size()) {
    while (at < flags.size() && (flags[at] == ' ' || flags[at] == '(' || flags[at] == ')')) ++at;
    size_t end = at;
    while (end < flags.size() && flags[end] != ' ' && flags[end] != '(' && flags[end] != ')') ++end;
    if (end > at && sameWord(flags.substr(at, end - at), word)) return true;
    at = end;
  }
  return false;
}

std::string EditFlags(std::string_view flags, FlagEdit edit, const std::vector<std::string>& words) {
  std::string result;
  switch (edit) {
    case FlagEdit::Replace:
      for (const std::string& word : words)
        if (!sameWord(word, "\\RECENT") && !HasFlagWord(result, word)) appendWord(result, StoredFlagWord(word));
      if (HasFlagWord(flags, "\\RECENT")) appendWord(result, "\\RECENT");
      return result;
    case FlagEdit::Add:
      result = std::string(flags);
      for (const std::string& word : words)
        if (!sameWord(word, "\\RECENT") && !HasFlagWord(result, word)) appendWord(result, StoredFlagWord(word));
      return result;
    case FlagEdit::Remove:
      for (const std::string& present : FlagWords(flags)) {
        bool named = false;
        for (const std::string& word : words)
          if (sameWord(present, word) && !sameWord(word, "\\RECENT")) named = true;
        if (!named) appendWord(result, present);
      }
      return result;
  }
  return result;
}

}  // namespace zv::imap
