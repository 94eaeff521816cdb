// The flag text edits of STORE: words compared without case, system flags
// stored in upper case, \Recent kept by a replacement and never set or
// cleared by a client.
#include <gtest/gtest.h>

#include "services/imap/message_flags.h"

using namespace zv::imap;

namespace {

TEST(MessageFlags, EditsOfTheThreeForms) {
  const struct {
    std::string flags;
    FlagEdit edit;
    std::string list;
    std::string result;
  } cases[] = {
      {"", FlagEdit::Add, "(\\Seen)", "\\SEEN"},
      {"\\RECENT", FlagEdit::Add, "(\\seen \\Flagged $Junk-Mail)", "\\RECENT \\SEEN \\FLAGGED $Junk-Mail"},
      {"\\SEEN", FlagEdit::Add, "(\\Seen \\SEEN)", "\\SEEN"},
      {"\\DELETED \\SEEN", FlagEdit::Remove, "(\\Deleted)", "\\SEEN"},
      {"\\Seen $Work \\RECENT", FlagEdit::Remove, "(\\SEEN $work \\Recent)", "\\RECENT"},
      {"\\RECENT", FlagEdit::Replace, "(\\Seen)", "\\SEEN \\RECENT"},
      {"\\SEEN \\FLAGGED", FlagEdit::Replace, "()", ""},
      {"\\SEEN", FlagEdit::Replace, "(\\Recent $Label $label)", "$Label"},
      {"\\DRAFT", FlagEdit::Add, "\\Answered", "\\DRAFT \\ANSWERED"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EditFlags(c.flags, c.edit, FlagWords(c.list)), c.result) << c.flags << " " << c.list;
  EXPECT_TRUE(HasFlagWord("\\RECENT \\Seen", "\\SEEN"));
  EXPECT_FALSE(HasFlagWord("\\SEENX", "\\SEEN"));
}

}  // namespace
