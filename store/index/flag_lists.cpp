// Flag lists and flag-state vectors.
#include "store/index/flag_lists.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/search.h"
namespace zv::store {
namespace {

// Edits flag lists as text and converts between flag names and state vectors. The string forms of
// AddFlag, RemoveFlag and ApplyFlagChanges hold the rules; the span forms read the buffer into a
// string, call them and store the result cut to size. RemoveFlag rebuilds its list through
// AddFlag, so the remaining tokens pass AddFlag's presence test again.
constexpr int kMaxTokens = 1000;

std::vector<std::string> splitAtBlanks(const std::string& text, int limit) {
  std::vector<std::string> tokens;
  size_t start = 0;
  // The test is <= so that the text behind the last blank is a token even when empty: "a b " gives
  // "a", "b" and "", and "" gives one empty token.
  while (start <= text.size() && static_cast<int>(tokens.size()) < limit) {
    size_t blank = text.find(' ', start);
    if (blank == std::string::npos) blank = text.size();
    tokens.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  return tokens;
}

bool containsNoCase(const std::string& text, const std::string& needle) {
  return StrStrNoCase(text.c_str(), needle.c_str()) != nullptr;
}

bool equalNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

void cutToList(std::string& list) {
  if (list.size() > static_cast<size_t>(kFlagListSize - 1)) list.resize(kFlagListSize - 1);
}

// The bytes of list a flag list may take.
size_t listRoom(std::span<char> list) { return std::min(list.size(), static_cast<size_t>(kFlagListSize)); }

void storeList(std::span<char> list, const std::string& text) {
  // The list must not be empty, or the subtraction would wrap around; the public functions test
  // for that before they get here.
  size_t length = std::min(text.size(), listRoom(list) - 1);
  memcpy(list.data(), text.data(), length);
  list[length] = '\0';
}

// The length is bounded, so a buffer without a terminating zero is not read past its end.
std::string readList(std::span<char> list) { return std::string(list.data(), strnlen(list.data(), listRoom(list) - 1)); }

}  // namespace

const char* const kFlagNames[kFlagCount] = {"DELETED", "DRAFT", "FLAGGED", "UNREAD", "ANSWERED", "RECENT", "SEEN"};

int ResetFlagStates(int* states) {
  if (!states) return 0;
  for (int i = 0; i < kFlagCount; ++i) states[i] = -1;
  return 1;
}

// Changes only the flags found, so calls can build on each other after ResetFlagStates. The text
// "\Seen \Deleted" with value 1 sets entries 6 and 0 and leaves the other five.
int SetFlagStates(int* states, int value, const char* text) {
  if (!states) return 0;
  for (int i = 0; i < kFlagCount; ++i)
    if (text && StrStrNoCase(text, kFlagNames[i])) states[i] = value;
  return 1;
}

int FlagStatesToText(const int* states, std::span<char> out) {
  if (!states || out.empty()) return 0;
  std::string text;
  for (int i = 0; i < kFlagCount; ++i) {
    // Any value but 0 and 1 leaves the flag out: {1, -1, 0, -1, -1, -1, 1} becomes "+DELETED
    // -FLAGGED +SEEN".
    if (states[i] != 0 && states[i] != 1) continue;
    if (!text.empty()) text += ' ';
    text += states[i] == 1 ? '+' : '-';
    text += kFlagNames[i];
  }
  // Equal is already too long, because the terminating zero needs a byte: the longest text of 56
  // characters takes 57.
  if (text.size() >= out.size()) {
    out[0] = '\0';
    return 0;
  }
  memcpy(out.data(), text.c_str(), text.size() + 1);
  return 1;
}

void AddFlag(std::string& list, const std::string& flag) {
  if (flag.empty()) return;  // an empty text occurs in every list
  // Any occurrence counts, so "Flag" is present in a list holding "\Flagged".
  if (containsNoCase(list, flag)) return;
  if (!list.empty()) list += ' ';
  if (flag.empty() || flag[0] != '\\') list += '\\';
  list += flag;
  cutToList(list);
}

// Compares whole tokens, unlike AddFlag, which looks for any occurrence. The backslash may be left
// out: "Seen" removes "\seen".
void RemoveFlag(std::string& list, const std::string& flag) {
  std::string removed = !flag.empty() && flag[0] == '\\' ? flag : "\\" + flag;
  std::string rebuilt;
  // Empty tokens from doubled blanks fall out here, since AddFlag ignores an empty flag; tokens
  // beyond kMaxTokens are dropped too.
  for (const std::string& token : splitAtBlanks(list, kMaxTokens))
    if (!equalNoCase(token, removed)) AddFlag(rebuilt, token);
  list = rebuilt;
  cutToList(list);
}

// Works from left to right: "+Seen -Deleted" turns "\Deleted" into "\Deleted \Seen" and then into
// "\Seen".
void ApplyFlagChanges(std::string& list, const std::string& changes) {
  for (const std::string& token : splitAtBlanks(changes, kMaxTokens)) {
    if (token.empty()) continue;
    if (token[0] == '+')
      AddFlag(list, token.substr(1));
    else
      RemoveFlag(list, token.substr(1));
  }
}

// A null flag is taken as empty and adds nothing. The result is 1 also when the list did not
// change; 0 means only that there is no buffer.
int AddFlag(std::span<char> list, const char* flag) {
  if (list.empty()) return 0;
  std::string text = readList(list);
  AddFlag(text, std::string(flag ? flag : ""));
  storeList(list, text);
  return 1;
}

int RemoveFlag(std::span<char> list, const char* flag) {
  if (list.empty()) return 0;
  std::string text = readList(list);
  RemoveFlag(text, std::string(flag ? flag : ""));
  storeList(list, text);
  return 1;
}

char* ApplyFlagChanges(std::span<char> list, const char* changes) {
  if (list.empty()) return list.data();
  std::string text = readList(list);
  ApplyFlagChanges(text, std::string(changes ? changes : ""));
  storeList(list, text);
  return list.data();
}

}  // namespace zv::store
