// The lines that take a client's view of its folder to the folder as it is
// now: EXPUNGE numbered as the client counts, EXISTS, FETCH for changed
// flags; messages known by their item file and UID (a file under another
// UID holds another message), under a UID of their own or not.
// A view made from the view of the snapshot before it is the one a view read
// whole gives.
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "services/imap/session_view.h"
#include "services/imap/tests/imap_test_support.h"
#include "store/api/mail_folder.h"
#include "testsupport/files.h"

using namespace zv::imap;

namespace {

SessionFolderView viewOf(std::vector<ViewedMessage> messages) {
  SessionFolderView view;
  for (ViewedMessage& message : messages) view.messages.push_back(std::move(message));
  return view;
}

// The same messages, place for place (the first difference reported).
void ExpectSameMessages(const SessionFolderView& made, const SessionFolderView& whole) {
  ASSERT_EQ(made.messages.size(), whole.messages.size());
  for (size_t i = 0; i < whole.messages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(made.messages[i].id, whole.messages[i].id);
    EXPECT_EQ(made.messages[i].uid, whole.messages[i].uid);
    EXPECT_EQ(made.messages[i].flags, whole.messages[i].flags);
    if (::testing::Test::HasFailure()) break;
  }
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
      {"a file under a new UID is a new message (its name taken again)",
       viewOf({{"A", 1, ""}, {"B", 2, ""}, {"C", 3, ""}}),
       viewOf({{"A", 1, ""}, {"C", 3, ""}, {"B", 7, "\\Flagged"}}), false, "* 2 EXPUNGE\r\n* 3 EXISTS\r\n"},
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

// A commit that changes a flag and adds a message makes a snapshot from the
// one before; its view, made from that one's view, equals the view of the
// same folder read anew, and stays whole once the views and snapshots before
// it went.
TEST(ViewChanges, AViewMadeFromThePreviousOneIsTheOneReadWhole) {
  const std::string folder = testsupport::FreshFolder(imaptest::HomePath("derived-view"));
  constexpr int kCount = 700;  // a few runs of messages
  auto name = [](int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%032X.MAI", n * 2);
    return std::string(text);
  };
  for (int n = 1; n <= kCount; ++n)
    testsupport::WriteBytes(folder + "/" + name(n), "Subject: s\r\nX-ZVTempFlags: \\Seen\r\n\r\nbody\r\n");
  auto opened = zv::store::MailFolder::open(folder);
  ASSERT_TRUE(opened);
  zv::store::FolderSnapshotPtr before = opened->snapshot();
  ASSERT_EQ(before->count(), static_cast<size_t>(kCount));
  FolderViewPtr known = ReadFolderView(before);
  const std::string changed = before->messages()[300].id;
  {
    zv::store::MailFolder::Change change(*opened);
    ASSERT_TRUE(change.snapshot());
    ASSERT_TRUE(change.setFlags(changed, "\\SEEN $Work"));
    testsupport::WriteBytes(folder + "/00000000000000000000000000000001.MAI", "Subject: new\r\n\r\nbody\r\n");
    ASSERT_TRUE(change.add("00000000000000000000000000000001.MAI", true));
    ASSERT_TRUE(change.commit());
  }
  zv::store::FolderSnapshotPtr after = opened->snapshot();
  ASSERT_EQ(after->parentSerial(), before->serial());
  // The snapshot before has gone by the time the client hears of the new
  // one; its view (the session's) is still there.
  const uint64_t beforeSerial = before->serial();
  before.reset();
  FolderViewPtr now = ReadFolderView(after);
  EXPECT_TRUE(now->messages.sharesRun(known->messages, 0)) << "made whole, not from " << beforeSerial;
  const std::string lines = ViewChanges(*known, *now, false);
  // The view before goes too.
  known.reset();
  zv::store::ForgetParsedIndexes();
  auto again = zv::store::MailFolder::open(folder);
  ASSERT_TRUE(again);
  const zv::store::FolderSnapshotPtr read = again->snapshot();
  ASSERT_NE(read, after);
  const FolderViewPtr whole = ReadFolderView(read);
  ExpectSameMessages(*now, *whole);
  EXPECT_EQ(now->keywords, std::vector<std::string>{"$Work"});
  EXPECT_EQ(now->uidsAscend, 1);
  EXPECT_EQ(lines, "* 701 EXISTS\r\n* 301 FETCH (FLAGS (\\Seen $Work) UID 301)\r\n");
}

// An expunge makes its snapshot from the one before too: the view made from
// that one's view shares the runs before the first message gone, equals the
// view read anew, and the lines to it name each message gone.
TEST(ViewChanges, AViewAfterAnExpungeMadeFromThePreviousOneIsTheOneReadWhole) {
  constexpr int kCount = 700;
  const struct {
    const char* name;
    int from, to;  // the 0-based places expunged
  } cases[] = {{"the last hundred", 600, 700}, {"one in the middle", 300, 301}, {"the first two", 0, 2}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string folder = testsupport::FreshFolder(imaptest::HomePath("expunged-view"));
    for (int n = 1; n <= kCount; ++n) {
      char name[40];
      std::snprintf(name, sizeof name, "%032X.MAI", n);
      testsupport::WriteBytes(folder + "/" + name, "Subject: s\r\nX-ZVTempFlags: \\Seen\r\n\r\nbody\r\n");
    }
    auto opened = zv::store::MailFolder::open(folder);
    ASSERT_TRUE(opened);
    {
      zv::store::MailFolder::Change change(*opened);
      const zv::store::FolderSnapshotPtr locked = change.snapshot();
      ASSERT_TRUE(locked);
      for (int i = test.from; i < test.to; ++i)
        ASSERT_TRUE(change.setFlags(locked->messages()[static_cast<size_t>(i)].id, "\\SEEN \\DELETED"));
      ASSERT_TRUE(change.commit());
    }
    const zv::store::FolderSnapshotPtr marked = opened->snapshot();
    const FolderViewPtr known = ReadFolderView(marked);
    {
      zv::store::MailFolder::Change change(*opened);
      ASSERT_TRUE(change.snapshot());
      ASSERT_EQ(change.expunge().size(), static_cast<size_t>(test.to - test.from));
      ASSERT_TRUE(change.commit());
    }
    const zv::store::FolderSnapshotPtr after = opened->snapshot();
    ASSERT_EQ(after->parentSerial(), marked->serial());
    const FolderViewPtr now = ReadFolderView(after);
    if (test.from >= 256) {
      EXPECT_TRUE(now->messages.sharesRun(known->messages, 0));
    }
    std::string want;
    for (int i = test.from; i < test.to; ++i) want += "* " + std::to_string(test.from + 1) + " EXPUNGE\r\n";
    EXPECT_EQ(ViewChanges(*known, *now, false), want);
    zv::store::ForgetParsedIndexes();
    auto again = zv::store::MailFolder::open(folder);
    ASSERT_TRUE(again);
    const FolderViewPtr whole = ReadFolderView(again->snapshot());
    ExpectSameMessages(*now, *whole);
    EXPECT_EQ(now->uidsAscend, 1);
  }
}

}  // namespace
