// IMAP system flags as the store keeps them: a flag list (tokens such as
// "\Seen \Deleted" separated by single blanks) and a vector of seven flag
// states (-1 not given, 0 clear, 1 set) in the order DELETED, DRAFT,
// FLAGGED, UNREAD, ANSWERED, RECENT, SEEN. Flag lists live in buffers of
// kFlagListSize bytes (the FLAGSTATUS field of the index records).
#pragma once

#include <span>
#include <string>

namespace zv::store {

constexpr int kFlagCount = 7;
constexpr int kFlagListSize = 1024;
extern const char* const kFlagNames[kFlagCount];

int ResetFlagStates(int* states);
// Every flag whose name occurs anywhere in text (without case) gets value.
int SetFlagStates(int* states, int value, const char* text);
// "+NAME" for 1, "-NAME" for 0, blank-separated (at most 56 characters); 0
// and an empty out when out is smaller.
int FlagStatesToText(const int* states, std::span<char> out);

// The list is its buffer, at most kFlagListSize bytes of it used; results are
// cut to fit.
int AddFlag(std::span<char> list, const char* flag);
int RemoveFlag(std::span<char> list, const char* flag);
// "+Flag" adds, any other token removes the flag after its first character.
char* ApplyFlagChanges(std::span<char> list, const char* changes);

// The same rules on strings.
void AddFlag(std::string& list, const std::string& flag);
void RemoveFlag(std::string& list, const std::string& flag);
void ApplyFlagChanges(std::string& list, const std::string& changes);

}  // namespace zv::store
