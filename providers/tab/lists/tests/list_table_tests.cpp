// LIST tables through the built ZVAILSTD.so: the exact lines that Add, Edit
// and Remove leave, ListEdit's keep markers, the scrambled password, the
// readers, and the names refused before any file is touched.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "common/scrambler.h"
#include "platform/registry.h"
#include "providers/tab/lists/tests/list_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace listtest {
namespace {

using tabtest::ConfigFile;
using tabtest::FileExists;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

// Checks LIST tables by calling the library's exports and comparing LIST.TAB byte for byte with
// lines from FullListLine. Each test starts with an empty postoffice Main and no encryption key; a
// test then lets ListAdd create a key or sets one itself. Passwords tie the two sides together:
// the table holds them scrambled, while records returned by the readers and by ListEdit hold them
// in clear. The later tests plant short, empty or old lines and names that must be refused, and
// check that nothing on disk changed.
class ListTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    // A key left by an earlier test would hide whether ListAdd makes one when there is none.
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                         zv::scrambler::kEncryptionKeyValue);
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
  }
  static std::string listTable() { return ReadBytes(ConfigFile("POSTOFFICES/Main/LIST.TAB")); }
  static void writeListTable(const std::string& bytes) { WriteBytes(ConfigFile("POSTOFFICES/Main/LIST.TAB"), bytes); }
  static void setEncryptionKey(const char* key) {
    zv::reg::setString(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                       zv::scrambler::kEncryptionKeyValue, key);
  }

  const ListLibrary& lib = ListLibrary::get();
};

TEST_F(ListTable, AddWrites38ColumnsWithAScrambledPasswordAndMakesTheListsFolder) {
  ListRecord news = FullList("Main", "news");
  EXPECT_EQ(lib.ListAdd(&news), 1);
  // No key was configured: the first write made one, so nothing is in clear.
  ASSERT_NE(EncryptionKey(), 0);
  // The expected line can only be built after ListAdd, because the key it depends on did not exist
  // before.
  std::string first = FullListLine("news", Scrambled("pw-news"));
  EXPECT_EQ(listTable(), first);
  EXPECT_EQ(listTable().find("pw-news"), std::string::npos);
  // ListMemberAdd needs this folder and does not make it, so adding a list is what prepares a
  // postoffice for members.
  EXPECT_TRUE(FileExists(ConfigFile("POSTOFFICES/Main/LISTS")));

  ListRecord sales = FullList("Main", "sales");
  sales.Password[0] = '\0';  // an empty password stays empty
  EXPECT_EQ(lib.ListAdd(&sales), 1);
  EXPECT_EQ(listTable(), first + "\r\n" + FullListLine("sales", ""));
}

TEST_F(ListTable, TheTableItsBackupAndTheListsFolderAreOwnerOnlyUnderAWideUmask) {
  const std::string postoffice = ConfigFile("POSTOFFICES/Main");
  // The test made this folder, not the library, so its mode is set here and the check below judges
  // what ListAdd creates.
  ASSERT_EQ(::chmod(postoffice.c_str(), 0700), 0);
  // A mask of 022 removes only write permission for group and others. A file opened with the usual
  // 0666 would end up as 0644 and be reported, so the library has to ask for a narrower mode
  // itself.
  testsupport::ScopedUmask umask(022);
  ListRecord news = FullList("Main", "news");
  ASSERT_EQ(lib.ListAdd(&news), 1);
  ListRecord sales = FullList("Main", "sales");
  ASSERT_EQ(lib.ListAdd(&sales), 1);  // a rewrite, with its backup
  EXPECT_TRUE(FileExists(ConfigFile("POSTOFFICES/Main/LIST.SAV")));
  EXPECT_EQ(testsupport::NotOwnerOnly(postoffice), std::vector<std::string>{});
}

TEST_F(ListTable, AddOfANameThatExistsInAnotherCaseIsRefused) {
  ListRecord news = FullList("Main", "news");
  ASSERT_EQ(lib.ListAdd(&news), 1);
  std::string before = listTable();
  ListRecord again = FullList("Main", "NEWS");
  EXPECT_EQ(lib.ListAdd(&again), 0);
  EXPECT_EQ(listTable(), before);
}

TEST_F(ListTable, AddForAPostofficeWithoutFolderCreatesNothing) {
  ListRecord list = FullList("Nowhere", "news");
  EXPECT_EQ(lib.ListAdd(&list), 0);
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Nowhere")));
}

TEST_F(ListTable, EditKeepsTheStoredValuesOfMarkedFieldsAndGivesTheMergedRecordBack) {
  ListRecord news = FullList("Main", "news");
  ASSERT_EQ(lib.ListAdd(&news), 1);

  // Both names differ in case from the stored ones and must still match.
  ListRecord match = ListQuery("main", "NEWS");
  ListRecord values = FullList("Main", "renamed");
  values.MaxMessageSize = -1;        // keepable: the stored 12 stays
  std::strcpy(values.Owner, "(Nil)");  // keepable: the stored owner stays
  std::strcpy(values.Password, "(NIL)");
  values.ListType = -1;              // not keepable: written as -1
  std::strcpy(values.Description, "(Nil)");  // not keepable: written as it is
  std::strcpy(values.ListAddress, "(Nil)");  // the last field that is not keepable
  EXPECT_EQ(lib.ListEdit(&match, &values), 1);

  // The expected line starts as a full "renamed" list with the old password, and is then patched
  // where the merge differs. MaxMessageSize needs no patch, since the stored 12 is also what
  // FullListLine writes.
  std::string expected = FullListLine("renamed", Scrambled("pw-news"));
  // The 17 characters replaced are the type, the status and the description with their tabs; the
  // tabs keep the search from hitting a digit in another column.
  expected.replace(expected.find("\t1\t2\tdesc-renamed"), 17, "\t-1\t2\t(Nil)");
  expected.replace(expected.find("owner-renamed"), 13, "owner-news");
  expected.replace(expected.find("renamed@lists.example.com"), 25, "(Nil)");
  EXPECT_EQ(listTable(), expected);
  // The merge is written into the caller's values record, so the markers are gone from it after
  // the call.
  EXPECT_STREQ(values.Owner, "owner-news");
  EXPECT_STREQ(values.Password, "pw-news");  // the caller sees the password in clear
  EXPECT_EQ(values.MaxMessageSize, 12);
  EXPECT_EQ(values.ListType, -1);
}

TEST_F(ListTable, EditWithEveryFieldMarkedChangesOnlyTheFirstTenFields) {
  ListRecord news = FullList("Main", "news");
  ASSERT_EQ(lib.ListAdd(&news), 1);
  std::string before = listTable();
  ListRecord match = ListQuery("Main", "news");
  // The first ten columns are not keepable, so they carry the stored values again; only the
  // description then differs, and any other change in the line is an error.
  ListRecord values = KeepEverything(FullList("Main", "news"));
  std::strcpy(values.Description, "new description");
  EXPECT_EQ(lib.ListEdit(&match, &values), 1);
  std::string expected = before;
  expected.replace(expected.find("desc-news"), 9, "new description");
  EXPECT_EQ(listTable(), expected);
}

TEST_F(ListTable, EditOfSeveralLinesGivesEachTheValuesMergedFromTheFirst) {
  // The table is planted directly, with no ListAdd to create a key, so the key must be set before
  // Scrambled uses it.
  setEncryptionKey("4711");
  writeListTable(FullListLine("a", Scrambled("pw-a")) + "\r\n" + FullListLine("b", Scrambled("pw-b")));
  // An empty name matches both lines. The markers are resolved once, from list a, so list b loses
  // its own owner, password and other kept values.
  ListRecord match = ListQuery("Main", "");  // every list
  ListRecord values = KeepEverything(FullList("Main", "same"));
  EXPECT_EQ(lib.ListEdit(&match, &values), 1);
  std::string merged = FullListLine("same", Scrambled("pw-a"));
  // The keepable fields came from list a; the first ten are the new values.
  for (const char* piece : {"sub-", "unsub-", "suffix-", "owner-", "help-", "removal-", "digest-"}) {
    std::string from = std::string(piece) + "same", to = std::string(piece) + "a";
    // The find takes the first hit: sub-same is met in its own column 12, before the unsub-same in
    // column 14 that also contains it.
    merged.replace(merged.find(from), from.size(), to);
  }
  // The prefix is the name in brackets with no word before it, so the loop above cannot cover it.
  merged.replace(merged.find("[same]"), 6, "[a]");
  EXPECT_EQ(listTable(), merged + "\r\n" + merged);
}

TEST_F(ListTable, EditWithoutAMatchReturnsOneAndWritesEveryLineAs38Columns) {
  writeListTable("old\t1\t2\r\nother");
  ListRecord match = ListQuery("Main", "none");
  ListRecord values = FullList("Main", "none");
  // No line matches, yet the result is 1, unlike ListMemberEdit, which returns 0 in that case.
  EXPECT_EQ(lib.ListEdit(&match, &values), 1);
  // 38 columns need 37 tabs: the first line already has 2 and gains 35, while the second has none
  // and gains all 37.
  EXPECT_EQ(listTable(), "old\t1\t2" + std::string(35, '\t') + "\r\nother" + std::string(37, '\t'));
}

TEST_F(ListTable, RemoveDropsTheMatchingListOrEveryListAndNeedsATable) {
  ListRecord query = ListQuery("Main", "news");
  EXPECT_EQ(lib.ListRemove(&query), 0);  // no table

  setEncryptionKey("99");
  for (const char* name : {"news", "sales", "staff"}) {
    ListRecord list = FullList("Main", name);
    ASSERT_EQ(lib.ListAdd(&list), 1);
  }
  ListRecord sales = ListQuery("Main", "SALES");
  EXPECT_EQ(lib.ListRemove(&sales), 1);
  EXPECT_EQ(listTable(),
            FullListLine("news", Scrambled("pw-news")) + "\r\n" + FullListLine("staff", Scrambled("pw-staff")));
  // Once a table exists, removing a list that is not in it still returns 1; 0 is seen here only
  // when there is no table.
  EXPECT_EQ(lib.ListRemove(&sales), 1);  // nothing left to drop
  // An empty name is a query for any list, so this call empties the whole table.
  ListRecord everything = ListQuery("Main", "");
  EXPECT_EQ(lib.ListRemove(&everything), 1);
  EXPECT_EQ(listTable(), "");
}

TEST_F(ListTable, GetFillsTheRecordWithTheClearPasswordAndKeepsAccountName) {
  ListRecord news = FullList("Main", "news");
  ASSERT_EQ(lib.ListAdd(&news), 1);
  ListRecord found = ListQuery("main", "News");
  EXPECT_EQ(lib.ListGet(&found), 1);
  // The account name is expected as the caller spelled it, in lower case, because it is no column
  // of the line. The list name comes back in its stored spelling.
  ListRecord expected = FullList("main", "news");
  // All bytes are compared, so a -1 left over from the query in any number would fail the test.
  EXPECT_EQ(std::memcmp(&found, &expected, sizeof found), 0);

  ListRecord missing = ListQuery("Main", "other");
  EXPECT_EQ(lib.ListGet(&missing), 0);
  ListRecord noTable = ListQuery("Empty", "news");
  EXPECT_EQ(lib.ListGet(&noTable), 0);
}

TEST_F(ListTable, PasswordsStoredInClearByAnOlderTableStillRead) {
  for (const char* key : {"", "12345"}) {
    SCOPED_TRACE(std::string("key ") + key);
    setEncryptionKey(key);
    // The leading line break makes an empty first line, which the name lookup has to pass over to
    // reach legacy.
    writeListTable("\r\n" + FullListLine("legacy", "clear-secret"));
    ListRecord found = ListQuery("Main", "legacy");
    EXPECT_EQ(lib.ListGet(&found), 1);
    EXPECT_STREQ(found.Password, "clear-secret");
    ListRecord first = ListQuery("Main", "");
    // A list walk gives the empty line as a record, whereas a member walk skips blank lines.
    EXPECT_EQ(lib.ListFindFirst(&first), 1);  // the empty line
    EXPECT_EQ(lib.ListFindNext(&first), 1);
    EXPECT_STREQ(first.Password, "clear-secret");
  }
}

TEST_F(ListTable, FindEnumeratesEveryListOfThePostofficeWhateverTheQuery) {
  writeListTable(FullListLine("first", "") + "\r\nshort\t7\r\n" + FullListLine("third", ""));
  // The name in the query matches no line and is ignored: the walk gives all three lines in file
  // order. That is also why it is not restored between steps, as a member query must be.
  ListRecord record = ListQuery("Main", "no such list");
  EXPECT_EQ(lib.ListFindFirst(&record), 1);
  EXPECT_STREQ(record.ListName, "first");
  EXPECT_EQ(lib.ListFindNext(&record), 1);
  EXPECT_STREQ(record.ListName, "short");
  EXPECT_EQ(record.ListType, 7);
  EXPECT_STREQ(record.Owner, "");  // a column the line lacks reads empty
  EXPECT_EQ(lib.ListFindNext(&record), 1);
  EXPECT_STREQ(record.ListName, "third");
  EXPECT_EQ(lib.ListFindNext(&record), 0);
  // After the end of the table, FindFirst starts again from the first line.
  EXPECT_EQ(lib.ListFindFirst(&record), 1);
  EXPECT_STREQ(record.ListName, "first");
}

TEST_F(ListTable, NamesThatWouldLeaveTheirFolderAndTextsThatWouldAddColumnsAreRefused) {
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/LISTS"));
  writeListTable(FullListLine("news", ""));
  // What "POSTOFFICES\..\LIST" would reach.
  const std::string outside = FullListLine("news", "");
  // The escaping names would reach this file. It holds a valid news list, so a call that got
  // through would succeed and be noticed.
  WriteBytes(ConfigFile("LIST.TAB"), outside);
  std::string before = listTable();

  // The two flags differ because an empty list name is a valid query for any list but cannot name
  // a new one. In the rows with a bad postoffice the list name itself is fine, so badListName is
  // false.
  struct Case {
    const char* postoffice;
    const char* list;
    bool badListName;     // refused as a new list name too
    bool refusedAsQuery;  // refused by Get, Remove and as Edit's match
  } cases[] = {
      {"..", "news", false, true},  {"Main/..", "news", false, true}, {"Ma\\in", "news", false, true},
      {"", "news", false, true},    {"Main", "..", true, true},       {"Main", "a/b", true, true},
      {"Main", "a\\b", true, true}, {"Main", "x\ty", true, true},     {"Main", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.postoffice) + " | " + c.list);
    ListRecord add = FullList(c.postoffice, c.list);
    EXPECT_EQ(lib.ListAdd(&add), 0);
    if (c.badListName) {
      // The postoffice and the match are good here, so only the new name can cause the refusal.
      ListRecord values = FullList("Main", c.list);
      ListRecord match = ListQuery("Main", "news");
      EXPECT_EQ(lib.ListEdit(&match, &values), 0);
    }
    if (c.refusedAsQuery) {
      ListRecord query = ListQuery(c.postoffice, c.list);
      EXPECT_EQ(lib.ListGet(&query), 0);
      EXPECT_EQ(lib.ListRemove(&query), 0);
      ListRecord editMatch = ListQuery(c.postoffice, c.list);
      ListRecord good = FullList("Main", "news");
      EXPECT_EQ(lib.ListEdit(&editMatch, &good), 0);
    }
  }
  // A lone line feed is refused as well as a CRLF.
  for (const char* bad : {"two\tcolumns", "two\r\nlines", "line\nfeed"}) {
    SCOPED_TRACE(bad);
    ListRecord add = FullList("Main", "other");
    std::strcpy(add.Description, bad);
    EXPECT_EQ(lib.ListAdd(&add), 0);
    ListRecord match = ListQuery("Main", "news");
    ListRecord values = FullList("Main", "news");
    // Owner is a keepable field, so this shows that given values are checked there too, while the
    // add above covers the description.
    std::strcpy(values.Owner, bad);
    EXPECT_EQ(lib.ListEdit(&match, &values), 0);
  }
  // One comparison after all the refused calls is enough, since a write by any of them would have
  // to leave the same bytes to go unnoticed.
  EXPECT_EQ(listTable(), before);
  EXPECT_EQ(ReadBytes(ConfigFile("LIST.TAB")), outside);
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Main/LIST.BLK")));
}

}  // namespace
}  // namespace listtest
