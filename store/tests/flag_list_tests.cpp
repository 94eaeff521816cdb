// Flag lists and flag-state vectors.
#include <gtest/gtest.h>

#include <string>

#include "store/index/flag_lists.h"

namespace zv::store {
namespace {

// Checks two forms of message flags: a list kept as text and edited in place inside a fixed
// buffer, and an array of states that is written out as a change text. Change words start with +
// or -, and a state of 1 gives +, 0 gives - and -1 gives nothing. The buffer's size bounds both
// forms, but a list is cut where it ends while a change text is dropped whole.
TEST(FlagLists, AddRemoveAndApplyChanges) {
  struct Case {
    const char* list;
    const char* changes;
    const char* result;
  };
  const Case cases[] = {
      {"", "+Seen", "\\Seen"},
      {"\\Seen", "+Seen", "\\Seen"},
      {"\\Seen", "+\\Deleted", "\\Seen \\Deleted"},
      {"\\Seen", "+Flagged -Seen", "\\Flagged"},
      {"\\Flagged", "+Flag", "\\Flagged"},  // any occurrence counts as present
      {"\\Seen \\Deleted", "-SEEN", "\\Deleted"},
      {"\\Seen \\Seen  \\Draft", "-Answered", "\\Seen \\Draft"},
      {"\\Seen", "  +Draft  ", "\\Seen \\Draft"},
      {"\\Seen", "xSeen", ""},  // any other first character removes too
  };
  for (const Case& c : cases) {
    char list[kFlagListSize];
    strcpy(list, c.list);
    // The call returns the buffer it was given, so no second list has to be released.
    EXPECT_EQ(ApplyFlagChanges(list, c.changes), list);
    EXPECT_STREQ(list, c.result) << "'" << c.list << "' with '" << c.changes << "'";
  }
}

TEST(FlagLists, StayWithinTheirBuffer) {
  char list[kFlagListSize] = "";
  for (int i = 0; i < 300; ++i) AddFlag(list, ("Keyword" + std::to_string(i)).c_str());
  EXPECT_EQ(strlen(list), static_cast<size_t>(kFlagListSize - 1));
  RemoveFlag(list, "Keyword0");
  EXPECT_EQ(std::string(list).find("\\Keyword0 "), std::string::npos);
}

TEST(FlagStates, AreSetFromTextAndWrittenAsChanges) {
  int states[kFlagCount];
  ResetFlagStates(states);
  for (int s : states) EXPECT_EQ(s, -1);
  SetFlagStates(states, 1, "\\Seen \\deleted");
  SetFlagStates(states, 0, "\\Draft");
  char text[128];
  FlagStatesToText(states, text);
  // The words come in the order of the state array, not in that of the calls: \Seen was named
  // first and is written last.
  EXPECT_STREQ(text, "+DELETED -DRAFT +SEEN");
  ResetFlagStates(states);
  FlagStatesToText(states, text);
  EXPECT_STREQ(text, "");

  // A text that does not fit is not written cut.
  SetFlagStates(states, 1, "\\Seen");
  // "+SEEN" needs 5 characters and a terminator, so 6 is just enough and 5 gives 0 and an empty
  // text.
  EXPECT_EQ(FlagStatesToText(states, std::span<char>(text, 6)), 1);
  EXPECT_STREQ(text, "+SEEN");
  EXPECT_EQ(FlagStatesToText(states, std::span<char>(text, 5)), 0);
  EXPECT_STREQ(text, "");
}

TEST(FlagLists, ASmallerBufferCutsTheList) {
  char list[12] = "\\Seen";
  AddFlag(list, "\\Deleted");
  // The 12 bytes hold 11 characters and the terminator: 5 for \Seen, a space and the first 5 of
  // \Deleted.
  EXPECT_STREQ(list, "\\Seen \\Dele");
}

}  // namespace
}  // namespace zv::store
