// Dirty and notify flags and delivered counters, with their exact names and texts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "store/files/delivered_counters.h"
#include "store/files/flag_files.h"
#include "store/tests/store_test_home.h"

namespace zv::store {
namespace {

using storetest::Exists;
using storetest::MailRoot;
using storetest::ReadBytes;
using storetest::WriteBytes;

// Exercises the flag files of a folder and the numbered .NEW counters of a mailbox, by putting
// files on disk, calling the store and looking at the result and at what is left. Clearing and
// taking use files up: a repeated call finds no flag and gives 0, except that a folder without an
// index stays dirty. The tests start from a fresh folder or postoffice, because leftover flags or
// counters would change the results.
std::string freshMailbox() {
  storetest::FreshPostoffice({"MAILROOT/M/Inbox"});
  return MailRoot() + "/P/MAILROOT/M";
}

TEST(DirtyFlags, AreAllClearedAndAMissingIndexCountsAsDirty) {
  std::string folder = storetest::FreshFolder("dirty");
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 1);  // no index, no flags
  const std::string upper = storetest::FreshFolder("dirty-upper");
  WriteBytes(upper + "/_INDEX.XML", "<BASEELEMENT/>");
  EXPECT_EQ(ClearDirtyFlags(upper, 0), 0);  // an index under another spelling
  WriteBytes(folder + "/_index.xml", "<BASEELEMENT/>");
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
  EXPECT_EQ(WriteDirtyFlag(folder), 1);
  EXPECT_EQ(ReadBytes(folder + "/_CHANGE.DTY"),
            "This file is a flag file that denotes that this folder has been changed");
  WriteBytes(folder + "/_calendar.dty", "other text");
  // One call removes both flags although their names, case and text differ, and the trailing slash
  // on the folder does no harm.
  EXPECT_EQ(ClearDirtyFlags(folder + "/", 1), 1);
  EXPECT_FALSE(Exists(folder + "/_CHANGE.DTY"));
  EXPECT_FALSE(Exists(folder + "/_calendar.dty"));
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
  // An index of another spelling counts as the index.
  std::filesystem::rename(folder + "/_index.xml", folder + "/_INDEX.XML");
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
  // With no flag left, the missing index alone turns the result from 0 back to 1.
  std::filesystem::remove(folder + "/_INDEX.XML");
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 1);
}

// Making or removing a file moves the time of the directory that holds it, so the tests call this
// after such a change to put a chosen time back.
void setModified(const std::string& path, std::filesystem::file_time_type time) {
  std::filesystem::last_write_time(path, time);
}

// A folder listed without a flag is not listed again while it stays the
// same directory with the same time; every way a flag can come back is seen.
TEST(DirtyFlags, AFlagMadeAfterACleanListingIsFound) {
  using namespace std::chrono_literals;
  const auto old = std::filesystem::file_time_type::clock::now() - 1h;
  struct Case {
    const char* name;
    bool recentTime;      // the folder's time is too near the listing to trust
    bool keepTime;        // the flag comes within the same tick of the folder's time
    bool newDirectory;    // the folder is replaced by another one of the same time
  };
  // Each case leaves one clue. In the first, writing the flag moves the folder's time from an hour
  // ago to now. In the second the time is the same again, so it must not have been trusted. In the
  // third only the directory itself differs.
  for (const Case& c : {Case{"flag written later", false, false, false},
                        Case{"flag within the tick of a recent time", true, true, false},
                        Case{"folder replaced with the same time", false, true, true}}) {
    SCOPED_TRACE(c.name);
    std::string folder = storetest::FreshFolder("dirty-stamp");
    WriteBytes(folder + "/_index.xml", "<BASEELEMENT/>");
    // A time ahead of the clock stands for one the listing is not safely after.
    const auto time = c.recentTime ? std::filesystem::file_time_type::clock::now() + 1min : old;
    setModified(folder, time);
    EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
    // The repeat may rest on what the first listing remembered, and has to give the same answer.
    EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
    if (c.newDirectory) {
      // The old directory is renamed, not deleted, so it still exists while the new one is made
      // and the two cannot share an inode number.
      std::filesystem::rename(folder, folder + ".old");
      std::filesystem::create_directory(folder);
      WriteBytes(folder + "/_index.xml", "<BASEELEMENT/>");
    }
    EXPECT_EQ(WriteDirtyFlag(folder), 1);
    // Writing the flag has just moved the folder's time; setting it back hides that change from a
    // comparison of times.
    if (c.keepTime) setModified(folder, time);
    EXPECT_EQ(ClearDirtyFlags(folder, 0), 1);
    EXPECT_FALSE(Exists(folder + "/_CHANGE.DTY"));
    EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
    // Only the third case makes this directory; for the others remove_all finds no such path and
    // returns 0.
    std::filesystem::remove_all(folder + ".old");
  }
  // A missing index still counts, listed or not.
  std::string folder = storetest::FreshFolder("dirty-stamp");
  WriteBytes(folder + "/_index.xml", "<BASEELEMENT/>");
  setModified(folder, old);
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 0);
  std::filesystem::remove(folder + "/_index.xml");
  // The folder again has the time of its clean listing, so the lost index must be noticed without
  // help from the time.
  setModified(folder, old);
  EXPECT_EQ(ClearDirtyFlags(folder, 0), 1);
}

TEST(DirtyFlags, AreFoundForAFolderOfAMailbox) {
  std::string mailbox = freshMailbox();
  WriteDirtyFlag(mailbox + "/Inbox");
  WriteBytes(mailbox + "/Inbox/_index.xml", "<BASEELEMENT/>");
  EXPECT_EQ(ClearFolderDirtyFlags("P", "M", "Inbox"), 1);
  EXPECT_EQ(ClearFolderDirtyFlags("P", "M", "Inbox"), 0);
  // A path that climbs out of the mailbox gives 0, not the 1 that a missing index gives.
  EXPECT_EQ(ClearFolderDirtyFlags("P", "M", "../N"), 0);
}

TEST(NotifyFlags, AreWrittenInTheFolderAndTakenBack) {
  std::string mailbox = freshMailbox();
  // The pause outlives the test, so the last line sets it to 1000. The body uses EXPECT checks
  // only, since a failed ASSERT would return before that line.
  SetNotifyFlagPause(10);
  testing::internal::CaptureStdout();
  EXPECT_EQ(FlagFolderForNotify("P", "M", "Public/Sales"), 1);
  EXPECT_EQ(FlagFolderForNotify("P", "M", "Inbox"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Folder=Public/Sales::Folder Flagged to notify clients\nFolder=Inbox::Folder Flagged to notify clients\n");
  storetest::MakeFolder(MailRoot() + "/P/PUBROOT/Sales");
  testing::internal::CaptureStdout();
  // The public folder is flagged again now that its directory has been made. The first call gave 1
  // and printed its line before that, so neither proves that a flag file was written.
  FlagFolderForNotify("P", "M", "Public/Sales");
  testing::internal::GetCapturedStdout();
  // "Public/Sales" leads to PUBROOT/Sales beside MAILROOT, not to a folder inside mailbox M.
  EXPECT_EQ(ReadBytes(MailRoot() + "/P/PUBROOT/Sales/_NOTIFY.NFY"), kFlagFileText);
  EXPECT_EQ(ReadBytes(mailbox + "/Inbox/_NOTIFY.NFY"), kFlagFileText);
  WriteBytes(mailbox + "/Inbox/_second.nfy", "x");

  // Two .nfy files were there and both go, yet the result is 1: it says whether there was a flag,
  // not how many.
  EXPECT_EQ(TakeNotifyFlags("P", "M", "Inbox"), 1);
  EXPECT_FALSE(Exists(mailbox + "/Inbox/_NOTIFY.NFY"));
  EXPECT_FALSE(Exists(mailbox + "/Inbox/_second.nfy"));
  EXPECT_EQ(TakeNotifyFlags("P", "M", "Inbox"), 0);
  EXPECT_EQ(TakeNotifyFlags("P", "M", "Public/Sales"), 1);
  EXPECT_FALSE(Exists(MailRoot() + "/P/PUBROOT/Sales/_NOTIFY.NFY"));
  SetNotifyFlagPause(1000);
}

TEST(ActivityFile, IsOnlyTested) {
  std::string folder = storetest::FreshFolder("activity");
  EXPECT_EQ(HasActivityFile(folder), 0);
  // An empty file is enough, as only its presence is asked for.
  WriteBytes(folder + "/_activity.tab", "");
  EXPECT_EQ(HasActivityFile(folder), 1);
}

TEST(DeliveredCounters, TakingGivesTheNewestAndLeavesNone) {
  std::string mailbox = freshMailbox();
  // The cast picks the overload that takes a string pointer; a bare nullptr would not name one. No
  // text is wanted here, and without counters the count is 0.
  EXPECT_EQ(TakeDeliveredCount(mailbox, static_cast<std::string*>(nullptr)), 0);
  for (const char* name : {"_2.NEW", "_5.NEW", "_3.NEW"}) WriteBytes(mailbox + "/" + name, "");
  // The result is the highest number, 5, not the number of files, 3. The highest is written
  // neither first nor last, so taking either end by order of creation would fail.
  EXPECT_EQ(TakeDeliveredCount(mailbox, static_cast<std::string*>(nullptr)), 5);
  for (const char* name : {"_2.NEW", "_5.NEW", "_3.NEW"}) EXPECT_FALSE(Exists(mailbox + "/" + name)) << name;
}

TEST(DeliveredCounters, ADeliveryLeavesOnlyTheNextCounter) {
  std::string mailbox = freshMailbox();
  EXPECT_EQ(WriteDeliveredMarker("P", "M", ""), 1);
  EXPECT_TRUE(Exists(mailbox + "/_1.NEW"));
  for (const char* name : {"_2.NEW", "_5.NEW", "_3.NEW"}) WriteBytes(mailbox + "/" + name, "");
  // Counters 1, 2, 3 and 5 exist, so the new one is 5 + 1 = 6 and the older ones are removed.
  EXPECT_EQ(WriteDeliveredMarker("P", "M", ""), 1);
  for (const char* name : {"_1.NEW", "_2.NEW", "_5.NEW", "_3.NEW"}) EXPECT_FALSE(Exists(mailbox + "/" + name));
  EXPECT_TRUE(Exists(mailbox + "/_6.NEW"));
  // The result is 1 here too, so a caller cannot tell from it that a marker was written.
  EXPECT_EQ(WriteDeliveredMarker("P", "..", "x"), 1);  // refused quietly
}

TEST(DeliveredCounters, TheNewestCountersTextIsHandedOn) {
  std::string mailbox = freshMailbox();
  EXPECT_EQ(WriteDeliveredMarker("P", "M", "first line\r\nsecond\r\n"), 1);
  EXPECT_EQ(ReadBytes(mailbox + "/_1.NEW"), "first line\r\nsecond\r\n");
  char buffer[kDeliveredTextLimit] = "Note:";
  // The text is added after what the buffer already holds, and each CRLF of the file arrives as a
  // single line feed.
  EXPECT_EQ(TakeDeliveredCount(mailbox, buffer), 1);
  EXPECT_STREQ(buffer, "Note:first line\nsecond\n");
  // A smaller buffer takes only the lines that fit it.
  EXPECT_EQ(WriteDeliveredMarker("P", "M", "first line\r\nsecond\r\n"), 1);
  char small[20] = "Note:";
  // "Note:" has 5 characters and "first line" with its line feed 11, which makes 17 with the
  // terminator, an exact fit. The second line is left out whole. The span, not the array of 20,
  // sets the limit.
  EXPECT_EQ(TakeDeliveredCount(mailbox, std::span<char>(small, 17)), 1);
  EXPECT_STREQ(small, "Note:first line\n");
  WriteBytes(mailbox + "/_4.NEW", std::string(3000, 'x'));
  std::string text = "y";
  EXPECT_EQ(TakeDeliveredCount(mailbox, &text), 4);
  // The counter's 3000 characters hold no line break, so this checks that the limit also holds for
  // one long line.
  EXPECT_LT(text.size(), kDeliveredTextLimit);
}

}  // namespace
}  // namespace zv::store
