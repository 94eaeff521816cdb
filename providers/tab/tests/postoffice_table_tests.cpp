// ZVAIPOTD's postoffice calls, checked against the bytes of POSTOFFICE.TAB.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/files.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::Postoffice;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

// Checks the postoffice calls against the exact bytes of POSTOFFICE.TAB, starting each test
// without a table. Name and account are the key fields: an empty one matches anything, a filled
// one is compared in any case, and both must fit the same line. The same record carries the filter
// in and the found entry out, so it is built anew between the steps of a walk. The walk's position
// is kept per thread as a number of lines read. Status values such as -7 are markers that show
// whether a record was written.
class PostofficeTable : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  std::string table() const { return ReadBytes(ConfigFile("POSTOFFICE.TAB")); }
  void plant(const char* bytes) const { WriteBytes(ConfigFile("POSTOFFICE.TAB"), bytes); }
  const tabtest::PotdLibrary& lib = tabtest::PotdLibrary::get();
};

TEST_F(PostofficeTable, AddAppendsNameStatusAccountAndRefusesDuplicates) {
  PostofficeRecord main = Postoffice("Main", 1, "mainacct");
  EXPECT_EQ(lib.PostofficeAdd(&main), 1);
  EXPECT_EQ(table(), "Main\t1\tmainacct");
  // The first add has no earlier table to copy; the second one below leaves the previous single
  // line in the SAV file.
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICE.SAV")));

  PostofficeRecord second = Postoffice("Second", 0, "sec");
  EXPECT_EQ(lib.PostofficeAdd(&second), 1);
  EXPECT_EQ(table(), "Main\t1\tmainacct\r\nSecond\t0\tsec");
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICE.SAV")), "Main\t1\tmainacct");

  // A line matches when every non-empty key field equals its column.
  struct Case {
    const char* name;
    const char* account;
  } duplicates[] = {
      {"MAIN", "MAINACCT"},  // both, in other letters
      {"second", ""},        // the name alone
      {"", "SEC"},           // the account alone
      {"", ""},              // empty key fields match every line
  };
  for (const Case& c : duplicates) {
    // Status 5 occurs on no line, yet each add is refused: the status plays no part in the
    // comparison.
    PostofficeRecord record = Postoffice(c.name, 5, c.account);
    EXPECT_EQ(lib.PostofficeAdd(&record), 0) << c.name << "/" << c.account;
  }
  EXPECT_EQ(table(), "Main\t1\tmainacct\r\nSecond\t0\tsec");
  // The name exists, but with another account. Since both filled fields must match, this is no
  // duplicate, and the table may hold two lines named Main.
  PostofficeRecord sameNameOtherAccount = Postoffice("Main", 2, "other");
  EXPECT_EQ(lib.PostofficeAdd(&sameNameOtherAccount), 1);
}

TEST_F(PostofficeTable, NamesThatWouldLeaveTheirFolderAreRefused) {
  // Dots and both kinds of slash could change a path made from the name; a tab or line break would
  // split the table's line.
  for (const char* name : {"..", "a/b", "a\\b", "tab\there", "line\nbreak"}) {
    PostofficeRecord record = Postoffice(name, 1, "acct");
    EXPECT_EQ(lib.PostofficeAdd(&record), 0) << name;
    // The account goes through the same check, here beside a name that is fine.
    PostofficeRecord byAccount = Postoffice("ok", 1, name);
    EXPECT_EQ(lib.PostofficeAdd(&byAccount), 0) << name;
  }
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICE.TAB")));
}

TEST_F(PostofficeTable, GetMatchesNonEmptyKeyFieldsWithoutRegardToCase) {
  plant("\r\nMain\t1\tmainacct\r\nSecond\t0\tsec");
  struct Case {
    const char* name;
    const char* account;
    int result;
    const char* foundName;
  } cases[] = {
      {"", "", 1, "Main"},  // the first non-empty line
      {"second", "", 1, "Second"},
      {"", "SEC", 1, "Second"},
      {"Main", "sec", 0, ""},
      {"Third", "", 0, ""},
  };
  for (const Case& c : cases) {
    PostofficeRecord record = Postoffice(c.name, -7, c.account);
    EXPECT_EQ(lib.PostofficeGet(&record), c.result) << c.name << "/" << c.account;
    if (c.result == 1) {
      EXPECT_STREQ(record.Name, c.foundName);
    } else {
      // A miss must leave the record alone, so the marker is still there.
      EXPECT_EQ(record.Status, -7);
    }
  }
  PostofficeRecord record = Postoffice("", -7, "");
  // The table now exists but has no lines. Even empty key fields, which match any line, then find
  // nothing.
  WriteBytes(ConfigFile("POSTOFFICE.TAB"), "");
  EXPECT_EQ(lib.PostofficeGet(&record), 0);
}

TEST_F(PostofficeTable, EditRewritesEveryMatchingLine) {
  // The account is left empty, so the name alone selects the line, while the second record
  // supplies all of its new columns.
  PostofficeRecord filter = Postoffice("main"), values = Postoffice("Main", 3, "renamed");
  EXPECT_EQ(lib.PostofficeEdit(&filter, &values), 0);  // no table
  plant("Main\t1\tmainacct\r\nSecond\t0\tsec");
  EXPECT_EQ(lib.PostofficeEdit(&filter, &values), 1);
  EXPECT_EQ(table(), "Main\t3\trenamed\r\nSecond\t0\tsec");
  PostofficeRecord nobody = Postoffice("nobody");
  EXPECT_EQ(lib.PostofficeEdit(&nobody, &values), 1);  // rewritten, nothing matched
  EXPECT_EQ(table(), "Main\t3\trenamed\r\nSecond\t0\tsec");
}

TEST_F(PostofficeTable, RemoveDropsLinesAndAnEmptyConfigurationFolder) {
  plant("Main\t1\tmainacct\r\nSecond\t0\tsec\r\nThird\t0\tthird");
  // Main's folder is empty and Second's holds a subfolder, which decides below whether removing
  // the entry also removes the folder.
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Second/MAILBOXES"));

  PostofficeRecord main = Postoffice("MAIN");
  EXPECT_EQ(lib.PostofficeRemove(&main), 1);
  EXPECT_EQ(table(), "Second\t0\tsec\r\nThird\t0\tthird");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Main")));

  PostofficeRecord second = Postoffice("Second");
  EXPECT_EQ(lib.PostofficeRemove(&second), 1);
  EXPECT_TRUE(tabtest::FileExists(ConfigFile("POSTOFFICES/Second/MAILBOXES")));  // not empty: kept

  // Unlike the mailbox and group removals, this call returns 0 when no line matched.
  EXPECT_EQ(lib.PostofficeRemove(&second), 0);  // nothing left to drop
  EXPECT_EQ(table(), "Third\t0\tthird");
  PostofficeRecord escape = Postoffice("..");
  EXPECT_EQ(lib.PostofficeRemove(&escape), 0);
}

// The record is the filter on the way in and the entry on the way out, so
// each call gets its filter afresh.
TEST_F(PostofficeTable, FindWalksMatchingLinesAndCountsEmptyOnes) {
  plant("Main\t1\tmainacct\r\n\r\nSecond\t0\tsec\r\nThird\t0\tmainacct");
  PostofficeRecord any = Postoffice("", -7, "");
  EXPECT_EQ(lib.PostofficeFindFirst(&any), 1);
  EXPECT_STREQ(any.Name, "Main");
  any = Postoffice("", -7, "");
  // The empty line counts as a match because no key field is filled. It has no columns to copy, so
  // the status keeps its marker.
  EXPECT_EQ(lib.PostofficeFindNext(&any), 1);  // the empty line, with empty key fields
  EXPECT_STREQ(any.Name, "");
  EXPECT_EQ(any.Status, -7);

  PostofficeRecord byAccount = Postoffice("", -7, "MAINACCT");
  EXPECT_EQ(lib.PostofficeFindFirst(&byAccount), 1);
  EXPECT_STREQ(byAccount.Name, "Main");
  EXPECT_STREQ(byAccount.Account, "mainacct");
  byAccount = Postoffice("", -7, "MAINACCT");
  // One call passes the empty line and Second, as neither has the account, and stops at Third.
  EXPECT_EQ(lib.PostofficeFindNext(&byAccount), 1);  // past the lines that do not match
  EXPECT_STREQ(byAccount.Name, "Third");
  byAccount = Postoffice("", -7, "MAINACCT");
  EXPECT_EQ(lib.PostofficeFindNext(&byAccount), 0);

  // The position is the number of lines already read.
  int32_t position = 2;
  // Two lines count as read, Main and the empty one, so the next call returns Second.
  EXPECT_EQ(lib.PostofficeSetPosition(&position), 1);
  any = Postoffice("", -7, "");
  EXPECT_EQ(lib.PostofficeFindNext(&any), 1);
  EXPECT_STREQ(any.Name, "Second");
  EXPECT_EQ(any.Status, 0);
}

TEST_F(PostofficeTable, CursorsBelongToTheirThread) {
  plant("A\t1\ta\r\nB\t1\tb\r\nC\t1\tc");
  PostofficeRecord record = Postoffice("", -1, "");
  ASSERT_EQ(lib.PostofficeFindFirst(&record), 1);
  record = Postoffice("", -1, "");
  ASSERT_EQ(lib.PostofficeFindNext(&record), 1);
  EXPECT_STREQ(record.Name, "B");
  std::thread other([&] {
    PostofficeRecord fresh = Postoffice("", -1, "");
    EXPECT_EQ(lib.PostofficeFindNext(&fresh), 1);  // a new thread starts before the first line
    EXPECT_STREQ(fresh.Name, "A");
  });
  // Joining before going on keeps the order fixed: the other thread has finished its own walk when
  // the main thread takes its third step.
  other.join();
  record = Postoffice("", -1, "");
  EXPECT_EQ(lib.PostofficeFindNext(&record), 1);
  // The main thread had read two lines, and the other thread's step did not move it, so it gets C
  // and not B.
  EXPECT_STREQ(record.Name, "C");
}

TEST_F(PostofficeTable, FindOnAMissingTableReportsTheAccessError) {
  std::string prefix = "An error occured when accessing the resource: \"" + ConfigFile("POSTOFFICE.TAB") + "\"";
  // The count is taken before the call because earlier events may have the same prefix; one failed
  // call must add exactly one.
  int before = tabtest::CountEventsStartingWith(prefix);
  PostofficeRecord record = Postoffice("", -1, "");
  EXPECT_EQ(lib.PostofficeFindFirst(&record), 0);
  EXPECT_EQ(tabtest::CountEventsStartingWith(prefix), before + 1);
}

TEST_F(PostofficeTable, GetLengthCountsEveryLine) {
  PostofficeRecord named = Postoffice("any");
  // There is no table yet, which gives -1.
  EXPECT_EQ(lib.PostofficeGetLength(&named), -1);
  plant("Main\t1\tm\r\n\r\nSecond\t0\ts");
  // No line is called "any", so the name does not select lines; it only has to be non-empty, as
  // the 0 for the unnamed record shows. The empty line is counted.
  EXPECT_EQ(lib.PostofficeGetLength(&named), 3);
  PostofficeRecord unnamed = Postoffice("");
  EXPECT_EQ(lib.PostofficeGetLength(&unnamed), 0);
}

}  // namespace
