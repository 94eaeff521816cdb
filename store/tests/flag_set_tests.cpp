// The flag set: a stored flag text reads and writes back the same, flags are
// whole words in any case (a word that only holds a flag's name is another
// word), the STORE edits, and a folder that judges its messages by them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/api/flag_set.h"
#include "store/api/mail_folder.h"
#include "store/index/folder_scan.h"
#include "store/tests/message_fixtures.h"

namespace zv::store {
namespace {

TEST(FlagSet, AStoredTextReadsAndWritesBackTheSame) {
  for (const char* text : {"", "\\SEEN", "\\SEEN \\DELETED $Work", "Custom \\RECENT", "a A", "\\Seen \\FLAGGED x\\DELETED"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FlagSet::parse(text).text(), text);
  }
  // A client's list: parentheses and runs of spaces are no part of a word.
  const FlagSet listed = FlagSet::parse("(\\Seen  $Work)");
  EXPECT_EQ(listed.words(), (std::vector<std::string>{"\\Seen", "$Work"}));
  EXPECT_EQ(listed.text(), "\\Seen $Work");
}

// Each of these holds the name of a flag inside another word: a test of the
// text's characters took the message as flagged so, a test of its words not.
TEST(FlagSet, AFlagIsAWholeWordInAnyCase) {
  const struct {
    const char* text;
    const char* word;
    bool held;
  } cases[] = {
      {"\\SEEN", "\\Seen", true},
      {"\\seen $Work", "\\SEEN", true},
      {"$work", "$Work", true},
      {"\\SEENX", "\\SEEN", false},
      {"\\DELETEDNOT", "\\DELETED", false},
      {"x\\DELETED", "\\DELETED", false},
      {"\\RECENTLY", "\\RECENT", false},
      {"$Workday", "$Work", false},
      {"(\\Flagged)", "\\FLAGGED", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FlagSet::holds(c.text, c.word), c.held);
    EXPECT_EQ(FlagSet::parse(c.text).has(c.word), c.held);
  }
  SystemFlag flag;
  ASSERT_TRUE(FlagSet::systemFlagOf("\\deleted", flag));
  EXPECT_EQ(flag, SystemFlag::Deleted);
  EXPECT_TRUE(FlagSet::parse("x \\deleted").has(SystemFlag::Deleted));
  EXPECT_FALSE(FlagSet::parse("\\DELETEDX").has(SystemFlag::Deleted));
}

TEST(FlagSet, TheStoreEditsKeepRecentAndEachWordOnce) {
  using Edit = FlagSet::Edit;
  const struct {
    const char* before;
    Edit edit;
    std::vector<std::string> words;
    const char* after;
  } cases[] = {
      {"\\SEEN \\RECENT", Edit::Replace, {"\\Flagged", "\\flagged", "\\Recent"}, "\\FLAGGED \\RECENT"},
      {"\\SEEN", Edit::Add, {"\\seen", "$Work", "$WORK"}, "\\SEEN $Work"},
      {"\\SEEN $Work \\RECENT", Edit::Remove, {"$work", "\\RECENT"}, "\\SEEN \\RECENT"},
      {"\\SEENX", Edit::Add, {"\\Seen"}, "\\SEENX \\SEEN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    const FlagSet after = FlagSet::parse(c.before).edited(c.edit, c.words);
    EXPECT_EQ(after.text(), c.after);
    EXPECT_EQ(after, FlagSet::parse(c.after));
  }
  FlagSet flags = FlagSet::parse("\\SEEN \\RECENT");
  flags.remove("\\recent");
  EXPECT_FALSE(flags.has(SystemFlag::Recent));
  EXPECT_EQ(flags.text(), "\\SEEN");
}

// The folder judges deleted and recent messages by the same words.
TEST(FlagSet, AFolderExpungesAndCountsRecentByWholeWords) {
  const std::string folderPath = storetest::FreshInbox();
  for (unsigned n = 1; n <= 3; ++n) storetest::WriteBytes(folderPath + "/" + storetest::MessageName(n), storetest::MessageText({"Subject: s"}));
  ASSERT_EQ(ScanFolders(folderPath.c_str(), 0, 0), 1);
  auto folder = MailFolder::open(folderPath);
  ASSERT_TRUE(folder);
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    ASSERT_TRUE(change.setFlags(storetest::MessageName(1), "\\DELETEDX \\RECENTLY"));
    ASSERT_TRUE(change.setFlags(storetest::MessageName(2), FlagSet::parse("\\Deleted")));
    ASSERT_TRUE(change.setFlags(storetest::MessageName(3), FlagSet::parse("\\RECENT")));
    ASSERT_TRUE(change.commit());
  }
  const FolderSnapshotPtr snapshot = folder->snapshot();
  ASSERT_EQ(snapshot->count(), 3u);
  EXPECT_EQ(snapshot->messages()[0].flags, "\\DELETEDX \\RECENTLY");
  EXPECT_EQ(snapshot->recentPositions(), (std::vector<size_t>{2}));
  {
    MailFolder::Change change(*folder);
    ASSERT_TRUE(change.snapshot());
    const std::vector<ExpungedMessage> gone = change.expunge();
    ASSERT_EQ(gone.size(), 1u);
    ASSERT_TRUE(change.commit());
  }
  EXPECT_TRUE(storetest::Exists(folderPath + "/" + storetest::MessageName(1)));
  EXPECT_FALSE(storetest::Exists(folderPath + "/" + storetest::MessageName(2)));
  WaitForSetAsideRemovals();
}

}  // namespace
}  // namespace zv::store
