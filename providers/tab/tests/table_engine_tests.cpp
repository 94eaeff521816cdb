// The table engine in-process: line format, ages, the writer's steps, apply
// and backup, time-outs and the access-error report.
#include <gtest/gtest.h>
#include <unistd.h>

#include "common/files.h"
#include "platform/paths.h"
#include "providers/tab/engine/file_age.h"
#include "providers/tab/engine/tab_table.h"
#include "providers/tab/engine/table_apply.h"
#include "providers/tab/engine/table_block.h"
#include "providers/tab/engine/table_events.h"
#include "providers/tab/engine/table_files.h"
#include "providers/tab/engine/table_operations.h"
#include "providers/tab/engine/table_timeouts.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using namespace zv::tab;
using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

class TableEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    LoadConfigurationDirectory();
  }
};

TEST(TableLines, SplitAcceptsCrLfAndLf) {
  struct Case {
    const char* contents;
    TableLines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\rb\r\n", {"a\rb"}},
      {"x\ty\t\r\nz", {"x\ty\t", "z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTableLines(c.contents), c.lines) << '"' << c.contents << '"';
}

TEST(TableLines, WrittenWithCrLfBetweenLinesOnly) {
  EXPECT_EQ(JoinTableLines({}), "");
  EXPECT_EQ(JoinTableLines({"only"}), "only");
  EXPECT_EQ(JoinTableLines({"a", "", "b"}), "a\r\n\r\nb");
  std::string file;
  WriteTableLine(file, "first", 1);
  WriteTableLine(file, "second", 2);
  EXPECT_EQ(file, "first\r\nsecond");
}

TEST(FileAge, DaysReadAsADateFrom1601) {
  struct Case {
    int64_t seconds;
    int64_t days;
  } cases[] = {
      {0, 1},                // a moment ago
      {86399, 1},            // still 1 January 1601
      {86400, 2},            // 2 January
      {6 * 86400, 7},        // the default rollover reached after six days
      {40 * 86400, 40},      // 10 February: every month counts 30 days
      {59 * 86400, 61},      // 1 March: (3 - 1) * 30 + 1
      {365 * 86400, 366},    // 1 January 1602
      {-5, 1},               // written "in the future"
  };
  for (const Case& c : cases) EXPECT_EQ(FileAgeDaysFor(c.seconds), c.days) << c.seconds;
}

TEST_F(TableEngine, FileAgeAndSizeOfFilesOnDisk) {
  std::string path = ConfigFile("AGED.TAB");
  EXPECT_EQ(GetFileAgeDays(path), 0);
  EXPECT_EQ(GetTableFileSize(path), 0);
  WriteBytes(path, "12345");
  EXPECT_EQ(GetFileAgeDays(path), 1);
  EXPECT_EQ(GetTableFileSize(path), 5);
  tabtest::SetAge(path, 40 * 86400 + 60);
  EXPECT_EQ(GetFileAgeDays(path), 40);
  // Found without regard to case.
  EXPECT_EQ(GetTableFileSize(ConfigFile("aged.tab")), 5);
}

TEST_F(TableEngine, TablePathsResolveWithoutRegardToCase) {
  tabtest::MakeFolder(ConfigFile("postoffices/Sales"));
  EXPECT_EQ(TableFilePath("POSTOFFICES\\SALES\\MAILBOX", ".TAB"), ConfigFile("postoffices/Sales/MAILBOX.TAB"));
  WriteBytes(ConfigFile("postoffices/Sales/mailbox.tab"), "x");
  EXPECT_EQ(TableFilePath("POSTOFFICES\\SALES\\MAILBOX", ".TAB"), ConfigFile("postoffices/Sales/mailbox.tab"));
  // A table outside the configuration directory is named by its full path.
  std::string elsewhere = ConfigFile("postoffices/Sales");
  EXPECT_EQ(TableFilePath(elsewhere + "/MAILBOX", ".BLK"), ConfigFile("postoffices/Sales/MAILBOX.BLK"));
  EXPECT_EQ(TableFilePath(elsewhere + "/MAILBOX", ".TAB"), ConfigFile("postoffices/Sales/mailbox.tab"));
}

TEST_F(TableEngine, TimeoutsComeFromTheRegistryAtEveryUse) {
  EXPECT_EQ(ReadTableTimeout(TableTimeout::ReadWait), 60u);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::ReadDeadlock), 80u);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::BackupRollover), 7u);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::Apply), 20u);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::WriteWait), 80u);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::WriteDeadlock), 70u);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::UnBlock), 80u);
  tabtest::SetTimeout("Write Wait Timeout", 3);
  EXPECT_EQ(ReadTableTimeout(TableTimeout::WriteWait), 3u);
  tabtest::SetTimeout("Write Wait Timeout", 0);  // a present 0 counts
  EXPECT_EQ(ReadTableTimeout(TableTimeout::WriteWait), 0u);
}

TEST_F(TableEngine, AddToAMissingTableCreatesItWithOneLineAndNoBackup) {
  std::string line = "first\t1";
  auto result = RewriteTable("NEW", [](TableLines&) { FAIL() << "no lines to edit"; }, &line);
  EXPECT_EQ(result, RewriteResult::Created);
  EXPECT_EQ(ReadBytes(ConfigFile("NEW.TAB")), "first\t1");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("NEW.SAV")));
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("NEW.BLK")));
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("NEW.TMP")));
}

// What each call of a walk over a three-line table gives ("result:filled@cursor"),
// then anything a call past the last line gives.
std::vector<std::string> walkAll(const char* table, const TablePolicy& policy, bool step) {
  std::vector<std::string> seen;
  FindCursor cursor;
  auto call = [&] {
    std::string filled = "<none>";
    auto fill = [&](const std::string& line) { filled = line; };
    const int result = step ? StepNext(table, policy, cursor, fill)
                            : FindNext(table, policy, cursor, [](const std::string&) { return true; }, fill);
    return std::to_string(result) + ":" + filled + "@" + std::to_string(cursor.line);
  };
  for (int calls = 0; cursor.line < 3 && calls < 10; ++calls) seen.push_back(call());
  if (std::string last = call(); last != "0:<none>@3") seen.push_back("past the end " + last);
  return seen;
}

TEST_F(TableEngine, EachWalkTreatsEmptyLinesAsItsPolicySays) {
  WriteBytes(ConfigFile("W.TAB"), "a\r\n\r\nb\r\n");
  using Seen = std::vector<std::string>;
  struct Case {
    const char* what;
    TablePolicy policy;
    bool step;
    Seen seen;
  } cases[] = {
      {"search, skipped", {.emptyLines = EmptyLines::Skipped}, false, Seen{"1:a@1", "1:b@3"}},
      {"search, tested", {.emptyLines = EmptyLines::Tested}, false, Seen{"1:a@1", "1:@2", "1:b@3"}},
      {"step, filled, found", {.emptyStep = {.fills = true, .result = 1}}, true, Seen{"1:a@1", "1:@2", "1:b@3"}},
      {"step, filled, ends the call", {.emptyStep = {.fills = true, .result = 0}}, true,
       Seen{"1:a@1", "0:@2", "1:b@3"}},
      {"step, unfilled, found", {.emptyStep = {.fills = false, .result = 1}}, true,
       Seen{"1:a@1", "1:<none>@2", "1:b@3"}},
      {"step, unfilled, ends the call", {.emptyStep = {.fills = false, .result = 0}}, true,
       Seen{"1:a@1", "0:<none>@2", "1:b@3"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walkAll("W", c.policy, c.step), c.seen) << c.what;
  // A table that cannot be read ends the walk where it was.
  FindCursor cursor{2};
  EXPECT_EQ(FindNext("ABSENT", {}, cursor, [](const std::string&) { return true; }, [](const std::string&) {}), 0);
  EXPECT_EQ(StepNext("ABSENT", {}, cursor, [](const std::string&) {}), 0);
  EXPECT_EQ(cursor.line, 2);
}

TEST_F(TableEngine, AWalkSeesATableReplacedBetweenCalls) {
  WriteBytes(ConfigFile("R.TAB"), "a\r\nb\r\nc");
  FindCursor cursor;
  std::string got;
  auto any = [](const std::string&) { return true; };
  auto fill = [&](const std::string& line) { got = line; };
  ASSERT_EQ(FindNext("R", {}, cursor, any, fill), 1);
  EXPECT_EQ(got, "a");
  ASSERT_EQ(RewriteTable("R", [](TableLines& lines) { lines[1] = "B2"; }), RewriteResult::Applied);
  ASSERT_EQ(FindNext("R", {}, cursor, any, fill), 1);
  EXPECT_EQ(got, "B2");
}

TEST_F(TableEngine, AnAddAppendsUnlessADuplicateIsThere) {
  auto sameKey = [](const std::string& key) {
    return [key](const std::string& line) { return line.substr(0, line.find('\t')) == key; };
  };
  // A missing table is made with the one line.
  AddOutcome made = AddUnlessPresent("ADD", {}, "a\t1", sameKey("a"));
  EXPECT_EQ(made.result, RewriteResult::Created);
  EXPECT_TRUE(made.added());
  AddOutcome again = AddUnlessPresent("ADD", {}, "a\t2", sameKey("a"));
  EXPECT_EQ(again.result, RewriteResult::Applied);
  EXPECT_TRUE(again.duplicate);
  EXPECT_FALSE(again.added());
  EXPECT_EQ(ReadBytes(ConfigFile("ADD.TAB")), "a\t1");

  // Empty lines: an empty key matches only an empty line, which the
  // policy either hands to the test or passes over; a tidy step runs first.
  struct Case {
    const char* what;
    TablePolicy policy;
    bool added;
    const char* after;
  } cases[] = {
      {"skipped", {.emptyLines = EmptyLines::Skipped}, true, "x\r\n\r\ny\r\n"},
      {"tested", {.emptyLines = EmptyLines::Tested}, false, "x\r\n\r\ny"},
      {"tested after dropping empty lines",
       {.emptyLines = EmptyLines::Tested, .tidyBeforeAdd = DropEmptyLines}, true, "x\r\ny\r\n"},
  };
  for (const Case& c : cases) {
    WriteBytes(ConfigFile("E.TAB"), "x\r\n\r\ny");
    AddOutcome outcome = AddUnlessPresent("E", c.policy, "", sameKey(""));
    EXPECT_EQ(outcome.added(), c.added) << c.what;
    EXPECT_EQ(ReadBytes(ConfigFile("E.TAB")), c.after) << c.what;
  }
}

TEST_F(TableEngine, EditOfAMissingTableTouchesNothing) {
  EXPECT_EQ(RewriteTable("GONE", [](TableLines& lines) { lines.push_back("x"); }), RewriteResult::Missing);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("GONE.TAB")));
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("GONE.BLK")));
}

TEST_F(TableEngine, GrowingWriteKeepsThePreviousTableInSav) {
  WriteBytes(ConfigFile("T.TAB"), "a\r\nb");
  EXPECT_EQ(RewriteTable("T", [](TableLines& lines) { lines.push_back("c"); }), RewriteResult::Applied);
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), "a\r\nb\r\nc");
  EXPECT_EQ(ReadBytes(ConfigFile("T.SAV")), "a\r\nb");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("T.BLK")));
}

TEST_F(TableEngine, BackupNoLargerThanItsTableRollsOverByAge) {
  WriteBytes(ConfigFile("T.TAB"), "a\r\nb");
  WriteBytes(ConfigFile("T.SAV"), "a larger backup");
  EXPECT_EQ(RewriteTable("T", [](TableLines& lines) { lines[0] = "z"; }), RewriteResult::Applied);
  EXPECT_EQ(ReadBytes(ConfigFile("T.SAV")), "a larger backup");  // fresh and not smaller: kept

  tabtest::SetAge(ConfigFile("T.SAV"), 6 * 86400 - 60);  // age 6 days: still kept
  EXPECT_EQ(RewriteTable("T", [](TableLines& lines) { lines[0] = "y"; }), RewriteResult::Applied);
  EXPECT_EQ(ReadBytes(ConfigFile("T.SAV")), "a larger backup");

  tabtest::SetAge(ConfigFile("T.SAV"), 6 * 86400 + 60);  // age 7 days: refreshed
  EXPECT_EQ(RewriteTable("T", [](TableLines& lines) { lines[0] = "x"; }), RewriteResult::Applied);
  EXPECT_EQ(ReadBytes(ConfigFile("T.SAV")), "y\r\nb");
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), "x\r\nb");
}

TEST_F(TableEngine, ApplyWithoutABlockChangesNothingAndCopiesSavToOld) {
  WriteBytes(ConfigFile("T.TAB"), "current");
  WriteBytes(ConfigFile("T.TMP"), "new contents");
  WriteBytes(ConfigFile("T.SAV"), "backup");
  int before = tabtest::CountEvents("About to apply changes for T but no block file exists");

  EXPECT_EQ(ApplyTableChanges("T", nullptr), 0);
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), "current");
  EXPECT_EQ(ReadBytes(ConfigFile("T.TMP")), "new contents");
  EXPECT_EQ(ReadBytes(ConfigFile("T.OLD")), "backup");
  EXPECT_EQ(tabtest::CountEvents("About to apply changes for T but no block file exists"), before + 1);
}

TEST_F(TableEngine, ApplyReplacesTheTableAndReleasesTheBlock) {
  WriteBytes(ConfigFile("T.TAB"), "old");
  ASSERT_EQ(AcquireTableBlock("T", nullptr, false), 1);
  WriteBytes(ConfigFile("T.TMP"), "newer");
  EXPECT_EQ(ApplyTableChanges("T", nullptr), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), "newer");
  EXPECT_EQ(ReadBytes(ConfigFile("T.SAV")), "old");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("T.TMP")));
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("T.BLK")));
}

TEST_F(TableEngine, ApplyWithoutNewContentsFailsAndStillReleases) {
  tabtest::SetTimeout("Apply Timeout", 0);
  WriteBytes(ConfigFile("T.TAB"), "old");
  ASSERT_EQ(AcquireTableBlock("T", nullptr, false), 1);
  int before = tabtest::CountEvents("Timed out waiting to apply changes for T.");
  EXPECT_EQ(ApplyTableChanges("T", nullptr), 0);
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), "old");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("T.BLK")));
  EXPECT_EQ(tabtest::CountEvents("Timed out waiting to apply changes for T."), before + 1);
}

TEST_F(TableEngine, LongLinesAreRewrittenWhole) {
  std::string longLine(1500, 'x');
  longLine[700] = '\t';
  WriteBytes(ConfigFile("T.TAB"), longLine + "\r\nshort");
  TableLines seen;
  EXPECT_EQ(RewriteTable("T", [&](TableLines& lines) { seen = lines; lines.push_back("added"); }), RewriteResult::Applied);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], longLine);
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), longLine + "\r\nshort\r\nadded");
}

TEST_F(TableEngine, UnwritableNewContentsLeaveTheTableAndFreeTheBlock) {
  WriteBytes(ConfigFile("T.TAB"), "old");
  tabtest::MakeFolder(ConfigFile("T.TMP"));  // a folder where .TMP would go
  EXPECT_EQ(RewriteTable("T", [](TableLines& lines) { lines.push_back("new"); }), RewriteResult::WriteFailed);
  EXPECT_EQ(ReadBytes(ConfigFile("T.TAB")), "old");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("T.BLK")));
}

TEST_F(TableEngine, UserNameIsHostBackslashUser) {
  std::string user;
  ASSERT_EQ(GetImpersonatedUserName(user), 1);
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(user.substr(0, user.find('\\')), host);
  EXPECT_GT(user.size(), std::string(host).size() + 1);
}

TEST_F(TableEngine, AccessErrorNamesResourceUserAndError) {
  std::string user;
  GetImpersonatedUserName(user);
  zv::path::setLastError(2);
  ReportTableAccessError("/some/where/X.TAB");
  std::string expected = "An error occured when accessing the resource: \"/some/where/X.TAB\" as user \"" + user +
                         "\". The error reported was: (2) " + zv::path::errorText(2) + ".";
  EXPECT_EQ(tabtest::CountEvents(expected), 1);
}

}  // namespace
