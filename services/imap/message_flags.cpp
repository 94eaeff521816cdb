#include "services/imap/message_flags.h"

#include "store/api/flag_set.h"

namespace zv::imap {

using zv::store::FlagSet;

std::vector<std::string> FlagWords(std::string_view text) { return FlagSet::parse(text).words(); }

std::string StoredFlagWord(std::string_view word) { return FlagSet::storedWord(word); }

bool HasFlagWord(std::string_view flags, std::string_view word) { return FlagSet::holds(flags, word); }

FlagSet::Edit FlagSetEdit(FlagEdit edit) {
  switch (edit) {
    case FlagEdit::Add:
      return FlagSet::Edit::Add;
    case FlagEdit::Remove:
      return FlagSet::Edit::Remove;
    case FlagEdit::Replace:
      break;
  }
  return FlagSet::Edit::Replace;
}

std::string EditFlags(std::string_view flags, FlagEdit edit, const std::vector<std::string>& words) {
  return FlagSet::parse(flags).edited(FlagSetEdit(edit), words).text();
}

}  // namespace zv::imap
