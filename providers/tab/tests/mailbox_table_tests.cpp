// ZVAIPOTD's mailbox calls, checked against the bytes of a postoffice's
// MAILBOX.TAB.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "common/files.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::Mailbox;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

// Checks the mailbox calls against the exact bytes of MAILBOX.TAB in the postoffice Main, which
// every test starts with as a folder that has no table yet. Tests plant bytes or add records, call
// the library, then look at the return code, the record fields and the file. Values such as -9 or
// "unchanged" are put in beforehand to tell a field that was filled from one that was left alone.
// The Find calls depend on a position kept for each thread, so the order of calls within a walk
// matters.
class MailboxTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
  }
  // Without an argument this is the table itself; "SAV" names the copy of the previous table that
  // a rewrite leaves beside it.
  std::string path(const char* ext = "TAB") const { return ConfigFile(std::string("POSTOFFICES/Main/MAILBOX.") + ext); }
  std::string table() const { return ReadBytes(path()); }
  void plant(std::string_view bytes) const { WriteBytes(path(), bytes); }
  const tabtest::PotdLibrary& lib = tabtest::PotdLibrary::get();
};

TEST_F(MailboxTable, AddWritesTheColumnsInTableOrder) {
  // The columns are name, status, size limit, redirect status and redirect address. The empty
  // address keeps its tab, so the line ends in one.
  MailboxRecord info = Mailbox("Main", "info", 1, -1, 0);
  EXPECT_EQ(lib.MailboxAdd(&info), 1);
  EXPECT_EQ(table(), "info\t1\t-1\t0\t");  // one line: no line end
  // There was no earlier table, so there is nothing to keep a copy of.
  EXPECT_FALSE(tabtest::FileExists(path("SAV")));

  MailboxRecord sales = Mailbox("MAIN", "sales", 0, 2048, 1, "[SMTP:boss@example.com]");
  EXPECT_EQ(lib.MailboxAdd(&sales), 1);
  EXPECT_EQ(table(), "info\t1\t-1\t0\t\r\nsales\t0\t2048\t1\t[SMTP:boss@example.com]");
  // The copy holds the state before the second add, which is the first line alone.
  EXPECT_EQ(ReadBytes(path("SAV")), "info\t1\t-1\t0\t");

  // "INFO" equals "info" here, and the other size limit, 5 against -1, does not make it a new
  // entry.
  MailboxRecord again = Mailbox("Main", "INFO", 1, 5, 0);
  EXPECT_EQ(lib.MailboxAdd(&again), 0);
  EXPECT_EQ(table(), "info\t1\t-1\t0\t\r\nsales\t0\t2048\t1\t[SMTP:boss@example.com]");
}

TEST_F(MailboxTable, LongestNameRoundTrips) {
  // With its closing zero this name takes 64 bytes. The record helper cuts longer texts silently,
  // so a longer name would no longer compare equal.
  std::string name(63, 'm');
  MailboxRecord record = Mailbox("Main", name.c_str(), 1, 300, 1, "[SMTP:x@y]");
  ASSERT_EQ(lib.MailboxAdd(&record), 1);
  MailboxRecord found = Mailbox("Main", name.c_str(), -9, -9, -9);
  ASSERT_EQ(lib.MailboxGet(&found), 1);
  EXPECT_STREQ(found.Mailbox, name.c_str());
  EXPECT_EQ(found.Status, 1);
  EXPECT_EQ(found.SizeLimit, 300);
  EXPECT_EQ(found.RedirectStatus, 1);
  EXPECT_STREQ(found.RedirectAddress, "[SMTP:x@y]");
  EXPECT_EQ(found.Size, -1);
}

TEST_F(MailboxTable, GetFindsTheNameInAnyCaseAndKeepsTheCallersSpelling) {
  // Four kinds of line: an empty one, a full one ended by CR LF, one with an empty first column
  // ended by LF alone, and one with no tab at all.
  plant("\r\nInfo\t1\t500\t0\t\r\n\t0\t7\t0\tnameless\nshort");
  struct Case {
    const char* mailbox;
    int result;
    int32_t status, sizeLimit;
    const char* redirect;
  } cases[] = {
      {"INFO", 1, 1, 500, ""},
      {"", 1, 0, 7, "nameless"},  // only a line with an empty first column
      {"short", 1, -9, -9, "unchanged"},  // a line without columns fills nothing
      {"other", 0, -9, -9, "unchanged"},
  };
  for (const Case& c : cases) {
    MailboxRecord record = Mailbox("main", c.mailbox, -9, -9, -9, "unchanged");
    // The helper already sets Size to -1, so 42 is put in to show whether the call wrote the
    // field.
    record.Size = 42;
    EXPECT_EQ(lib.MailboxGet(&record), c.result) << c.mailbox;
    // The line says "Info", but the caller's "INFO" must survive the hit.
    EXPECT_STREQ(record.Mailbox, c.mailbox);
    EXPECT_EQ(record.Status, c.status) << c.mailbox;
    EXPECT_EQ(record.SizeLimit, c.sizeLimit) << c.mailbox;
    EXPECT_STREQ(record.RedirectAddress, c.redirect);
    EXPECT_EQ(record.Size, c.result == 1 ? -1 : 42);
  }
}

TEST_F(MailboxTable, MissingTableGivesTheDefaultsAndZero) {
  // The postoffice folder exists but holds no table. The result is 0 and the fields are
  // overwritten with defaults all the same, unlike a name not found in an existing table, where
  // they stay untouched.
  MailboxRecord record = Mailbox("Empty", "anyone", -9, -9, -9, "somewhere");
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Empty"));
  EXPECT_EQ(lib.MailboxGet(&record), 0);
  EXPECT_EQ(record.SizeLimit, 8096);
  EXPECT_EQ(record.Status, 1);
  // Size is 0 with the defaults but -1 after a line was found.
  EXPECT_EQ(record.Size, 0);
  EXPECT_EQ(record.RedirectStatus, 0);
  EXPECT_STREQ(record.RedirectAddress, "");

  MailboxRecord byPosition = Mailbox("Empty", "", -9, -9, -9);
  int32_t position = 1;
  EXPECT_EQ(lib.MailboxGetByPosition(&byPosition, &position), 0);
  EXPECT_EQ(byPosition.SizeLimit, 8096);
}

TEST_F(MailboxTable, GetByPositionCountsNonEmptyLinesFromOne) {
  // The second line is empty and not counted, so b is at position 2 although it stands on the
  // third line.
  plant("a\t1\t1\t0\t\r\n\r\nb\t1\t2\t0\t\r\nc\t1\t3\t0\t");
  struct Case {
    int32_t position;
    int result;
    const char* mailbox;
  } cases[] = {{1, 1, "a"}, {2, 1, "b"}, {3, 1, "c"}, {4, 0, "x"}, {0, 0, "x"}};
  for (const Case& c : cases) {
    MailboxRecord record = Mailbox("Main", "x", -9, -9, -9);
    int32_t position = c.position;
    EXPECT_EQ(lib.MailboxGetByPosition(&record, &position), c.result) << c.position;
    // Positions 0 and 4 lie outside 1 to 3 and leave the name "x" in place.
    EXPECT_STREQ(record.Mailbox, c.mailbox);
    if (c.result == 1) {
      EXPECT_EQ(record.Size, -1);
    }
  }
}

TEST_F(MailboxTable, EditReplacesMatchingLinesWithTheNewColumns) {
  MailboxRecord filter = Mailbox("Main", "INFO");
  // The filter picks the lines and the whole line is then built from this record, so every column
  // has to be filled, not only the changed ones.
  MailboxRecord values = Mailbox("Elsewhere", "info", 0, -1, 1, "[SMTP:a@b]");
  EXPECT_EQ(lib.MailboxEdit(&filter, &values), 0);  // no table
  plant("info\t1\t500\t0\t\r\nsales\t1\t500\t0\t");
  EXPECT_EQ(lib.MailboxEdit(&filter, &values), 1);
  // The second record's postoffice plays no part; -1 stays "no limit".
  EXPECT_EQ(table(), "info\t0\t-1\t1\t[SMTP:a@b]\r\nsales\t1\t500\t0\t");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Elsewhere")));
}

TEST_F(MailboxTable, RemoveMatchesNameAndRedirectWhenGiven) {
  plant("info\t1\t-1\t1\t[SMTP:a@b]\r\nsales\t1\t-1\t1\t[SMTP:c@d]\r\nhelp\t1\t-1\t0\t");
  // The name fits the first line and the redirect address the second. Both must fit the same line,
  // so nothing is dropped.
  MailboxRecord wrongRedirect = Mailbox("Main", "info", -1, -1, -1, "[SMTP:c@d]");
  EXPECT_EQ(lib.MailboxRemove(&wrongRedirect), 1);  // rewritten, nothing dropped
  EXPECT_EQ(table(), "info\t1\t-1\t1\t[SMTP:a@b]\r\nsales\t1\t-1\t1\t[SMTP:c@d]\r\nhelp\t1\t-1\t0\t");

  // With an empty name the redirect address decides alone, and it too is compared without regard
  // to case.
  MailboxRecord byRedirect = Mailbox("Main", "", -1, -1, -1, "[smtp:C@D]");
  EXPECT_EQ(lib.MailboxRemove(&byRedirect), 1);
  EXPECT_EQ(table(), "info\t1\t-1\t1\t[SMTP:a@b]\r\nhelp\t1\t-1\t0\t");

  // Neither field is given, so every line matches and the table is emptied.
  MailboxRecord everyone = Mailbox("Main", "");
  EXPECT_EQ(lib.MailboxRemove(&everyone), 1);
  EXPECT_EQ(table(), "");

  MailboxRecord elsewhere = Mailbox("Nowhere", "");
  EXPECT_EQ(lib.MailboxRemove(&elsewhere), 0);
}

TEST_F(MailboxTable, FindReturnsEveryLineInFileOrderWithoutFiltering) {
  plant("a\t1\t-1\t0\t\r\n\r\nb\t0\t10\t1\t[SMTP:x@y]");
  // None of these values narrows the search; only the postoffice counts, as it names the table.
  MailboxRecord record = Mailbox("Main", "does not matter", 7, 7, 7, "ignored");
  record.Size = 99;
  ASSERT_EQ(lib.MailboxFindFirst(&record), 1);
  EXPECT_STREQ(record.Mailbox, "a");
  EXPECT_EQ(record.Size, 99);  // left as it was
  ASSERT_EQ(lib.MailboxFindNext(&record), 1);  // the empty line: found, record unchanged
  EXPECT_STREQ(record.Mailbox, "a");
  ASSERT_EQ(lib.MailboxFindNext(&record), 1);
  EXPECT_STREQ(record.Mailbox, "b");
  EXPECT_EQ(record.SizeLimit, 10);
  EXPECT_STREQ(record.RedirectAddress, "[SMTP:x@y]");
  EXPECT_EQ(lib.MailboxFindNext(&record), 0);

  // The position is the number of lines passed, empty ones included: after two lines the next one
  // read is the third, b.
  int32_t position = 2;
  EXPECT_EQ(lib.MailboxSetPosition(&position), 1);
  MailboxRecord third = Mailbox("Main", "");
  EXPECT_EQ(lib.MailboxFindNext(&third), 1);
  EXPECT_STREQ(third.Mailbox, "b");

  MailboxRecord missing = Mailbox("Nowhere", "");
  EXPECT_EQ(lib.MailboxFindFirst(&missing), 0);
}

TEST_F(MailboxTable, CursorIsPerThreadAndFollowsWhateverTableIsNamed) {
  plant("a\t1\t-1\t0\t\r\nb\t1\t-1\t0\t");
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Other"));
  WriteBytes(ConfigFile("POSTOFFICES/Other/MAILBOX.TAB"), "x\t1\t-1\t0\t\r\ny\t1\t-1\t0\t");
  MailboxRecord record = Mailbox("Main", "");
  ASSERT_EQ(lib.MailboxFindFirst(&record), 1);
  // The thread is joined at once, so the two walks never overlap. It gets "a", not "b", because
  // the position reached by the main thread does not carry over.
  std::thread([&] {
    MailboxRecord fresh = Mailbox("Main", "");
    EXPECT_EQ(lib.MailboxFindNext(&fresh), 1);
    EXPECT_STREQ(fresh.Mailbox, "a");
  }).join();
  MailboxRecord other = Mailbox("Other", "");
  ASSERT_EQ(lib.MailboxFindNext(&other), 1);
  EXPECT_STREQ(other.Mailbox, "y");  // line 2, of the other table
}

TEST_F(MailboxTable, GetLengthCountsEveryLine) {
  MailboxRecord main = Mailbox("Main", "");
  // A missing table gives -1, which keeps it apart from the 0 for an empty postoffice name below.
  EXPECT_EQ(lib.MailboxGetLength(&main), -1);
  plant("a\t1\t-1\t0\t\r\n\r\nb\t1\t-1\t0\t");
  // The empty line counts here, so the length can exceed the highest position that
  // MailboxGetByPosition accepts.
  EXPECT_EQ(lib.MailboxGetLength(&main), 3);
  MailboxRecord none = Mailbox("", "");
  EXPECT_EQ(lib.MailboxGetLength(&none), 0);
}

TEST_F(MailboxTable, BadNamesAndColumnBreakingTextsTouchNothing) {
  // Separators and ".." would change the path, a tab would shift the columns, and the line break
  // in the last redirect address would start a second entry named "evil".
  struct Case {
    const char* postoffice;
    const char* mailbox;
    const char* redirect;
  } cases[] = {
      {"..", "info", ""}, {"../Main", "info", ""}, {"", "info", ""}, {"Main", "a/b", ""},
      {"Main", "..", ""}, {"Main", "in\tfo", ""}, {"Main", "info", "a\r\nevil\t1\t-1\t0\t"},
  };
  for (const Case& c : cases) {
    MailboxRecord record = Mailbox(c.postoffice, c.mailbox, 1, -1, 0, c.redirect);
    EXPECT_EQ(lib.MailboxAdd(&record), 0) << c.postoffice << "/" << c.mailbox;
    // This lookup leaves out the redirect address, so in the last case the names are valid and the
    // 0 shows that the refused add stored nothing.
    MailboxRecord found = Mailbox(c.postoffice, c.mailbox, -9, -9, -9);
    EXPECT_EQ(lib.MailboxGet(&found), 0);
  }
  EXPECT_FALSE(tabtest::FileExists(path()));
  // A postoffice called ".." would lead from POSTOFFICES up to the configuration folder, so that
  // place is checked as well.
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("MAILBOX.TAB")));
}

TEST_F(MailboxTable, AddForAPostofficeWithoutFolderFailsAtOnceAndReportsIt) {
  // The prefix ends after the folder, so the event counts whichever file in it could not be
  // reached.
  std::string prefix = "An error occured when accessing the resource: \"" + ConfigFile("POSTOFFICES/Ghost/");
  // Events from earlier may already be there, so only the difference counts. Exactly one more also
  // shows that a single failure is not reported repeatedly.
  int before = tabtest::CountEventsStartingWith(prefix);
  MailboxRecord record = Mailbox("Ghost", "info", 1, -1, 0);
  EXPECT_EQ(lib.MailboxAdd(&record), 0);
  EXPECT_EQ(tabtest::CountEventsStartingWith(prefix), before + 1);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Ghost")));
}

TEST_F(MailboxTable, LongLinesSurviveARewrite) {
  // This redirect address is longer than the record's field, as the last check shows, so the
  // rewrite must carry the line over whole and not through a record.
  std::string longLine = "long\t1\t-1\t1\t" + std::string(1500, 'r');
  plant(longLine + "\nafter\t1\t-1\t0\t");  // LF between lines is read too
  MailboxRecord record = Mailbox("Main", "new", 1, -1, 0);
  ASSERT_EQ(lib.MailboxAdd(&record), 1);
  // The LF that was read is written back as CR LF, while the text of the line stays the same.
  EXPECT_EQ(table(), longLine + "\r\nafter\t1\t-1\t0\t\r\nnew\t1\t-1\t0\t");

  MailboxRecord found = Mailbox("Main", "long");
  ASSERT_EQ(lib.MailboxGet(&found), 1);
  EXPECT_EQ(std::strlen(found.RedirectAddress), sizeof found.RedirectAddress - 1);  // cut to the field
}

TEST_F(MailboxTable, MailboxTableIsFoundWithoutRegardToCase) {
  // Folder and file are lower case on disk and the calls use other spellings. The library has to
  // find the existing names, or it would create a second folder or table beside them.
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/sales"));
  WriteBytes(ConfigFile("POSTOFFICES/sales/mailbox.tab"), "info\t1\t-1\t0\t");
  MailboxRecord record = Mailbox("SALES", "info", 1, -1, 0);
  EXPECT_EQ(lib.MailboxAdd(&record), 0);  // duplicate, found in the existing table
  MailboxRecord other = Mailbox("Sales", "help", 1, -1, 0);
  EXPECT_EQ(lib.MailboxAdd(&other), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/sales/mailbox.tab")), "info\t1\t-1\t0\t\r\nhelp\t1\t-1\t0\t");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Sales")));
}

}  // namespace
