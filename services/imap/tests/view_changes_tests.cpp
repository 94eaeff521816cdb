// The lines that take a client's view of its folder to the folder as it is
// now: EXPUNGE numbered as the client counts, EXISTS, FETCH for changed
// flags; messages known by their item file, under a UID of their own or not.
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/session_view.h"

namespace {

SessionFolderView viewOf(std::vector<ViewedMessage> messages) {
  SessionFolderView view;
  view.messages = std::move(messages);
  return view;
}

TEST(ViewChanges, LinesFromTheKnownViewToNow) {
  const struct {
    const char* name;
    SessionFolderView known;
    SessionFolderView now;
    bool alwaysExists;
    std::string want;
  } cases[] = {
      {"one gone, one new, flags changed",
       viewOf({{"A", 1, ""}, {"B", 2, ""}, {"C", 3, ""}, {"D", 4, ""}}),
       viewOf({{"A", 1, ""}, {"C", 3, ""}, {"D", 4, "\\Seen"}, {"E", 5, ""}}), false,
       "* 2 EXPUNGE\r\n* 4 EXISTS\r\n* 3 FETCH (FLAGS (\\Seen \\Recent) UID 4)\r\n"},
      {"runs gone, numbered as each goes",
       viewOf({{"A", 1, ""}, {"B", 2, ""}, {"C", 3, ""}, {"D", 4, ""}, {"E", 5, ""}}),
       viewOf({{"A", 1, ""}, {"D", 4, ""}}), false, "* 2 EXPUNGE\r\n* 2 EXPUNGE\r\n* 3 EXPUNGE\r\n"},
      {"the same, EXISTS asked for",
       viewOf({{"A", 1, ""}, {"B", 2, ""}, {"C", 3, ""}}), viewOf({{"A", 1, ""}, {"C", 3, ""}}), true,
       "* 2 EXPUNGE\r\n* 2 EXISTS\r\n"},
      {"every message gone", viewOf({{"A", 1, ""}, {"B", 2, ""}}), viewOf({}), false,
       "* 1 EXPUNGE\r\n* 1 EXPUNGE\r\n"},
      {"a file under a new UID is the same message",
       viewOf({{"A", 1, ""}, {"B", 2, ""}, {"C", 3, ""}}),
       viewOf({{"A", 1, ""}, {"C", 3, ""}, {"B", 7, "\\Flagged"}}), false,
       "* 3 FETCH (FLAGS (\\Flagged) UID 7)\r\n"},
      {"UIDs out of order",
       viewOf({{"X", 0, ""}, {"A", 1, ""}, {"B", 2, ""}}),
       viewOf({{"Y", 0, ""}, {"X", 0, "\\Seen"}, {"B", 2, ""}}), false,
       "* 2 EXPUNGE\r\n* 3 EXISTS\r\n* 2 FETCH (FLAGS (\\Seen) UID 0)\r\n"},
      {"nothing changed", viewOf({{"A", 1, "\\Seen"}}), viewOf({{"A", 1, "\\Seen"}}), false, ""},
  };
  const std::unordered_set<uint32_t> recent = {4};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(ViewChanges(test.known, test.now, test.alwaysExists, "", &recent), test.want);
  }
}

}  // namespace
