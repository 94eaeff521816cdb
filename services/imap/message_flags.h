// A message's IMAP flags in their text form (zv::store::FlagSet gives it),
// for the FETCH and STORE renderers: one text of words separated by single
// spaces. The system flags are written in upper case ("\SEEN"), keywords as
// the client gave them; words are compared without regard to case. The
// three STORE forms edit such a text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/api/flag_set.h"

namespace zv::imap {

enum class FlagEdit { Replace, Add, Remove };

// The words of a flag text or of a client's flag list (parentheses taken off).
std::vector<std::string> FlagWords(std::string_view text);
// The word as stored: a system flag in upper case, any other word as given.
std::string StoredFlagWord(std::string_view word);
// The text holds the word (whole words, any case).
bool HasFlagWord(std::string_view flags, std::string_view word);
// Replace: the words become the flags, "\RECENT" kept when it was there
// (a client cannot set or clear it). Add: each word not yet there is
// appended. Remove: each word is taken out. Repeated words are kept once.
std::string EditFlags(std::string_view flags, FlagEdit edit, const std::vector<std::string>& words);
// The flag set's form of a STORE edit.
zv::store::FlagSet::Edit FlagSetEdit(FlagEdit edit);

}  // namespace zv::imap
