// ZVAIDPDB over SQLite.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "providers/interfaces/directory/directory_records.h"
#include "providers/odbc/tests/odbc_test_database.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::CallExport;

// Calls the directory library's exported functions by name and checks the result codes and the
// records they fill in. The library handle is made once, on the first call and after its area has
// been configured, and is then shared by the tests. The fixture empties the tables before each
// test, so the counts and orders expected here depend only on the rows that test adds.
void* dpdb() {
  static void* library = [] {
    odbctest::ConfigureArea("Providers\\Directory");
    return tabtest::BuiltLibrary("ZVAIDPDB.so");
  }();
  return library;
}

DirectoryRecord Entry(const char* id, const char* name, const char* account, const char* address = "") {
  DirectoryRecord r{};
  std::snprintf(r.DirectoryEntryID, sizeof r.DirectoryEntryID, "%s", id);
  std::snprintf(r.DisplayName, sizeof r.DisplayName, "%s", name);
  std::snprintf(r.Account, sizeof r.Account, "%s", account);
  std::snprintf(r.MailAddress, sizeof r.MailAddress, "%s", address);
  // Queries leave the type at -1 and still find entries of type 0, so -1 does not narrow a search.
  // Adds set a real type first.
  r.EntryType = -1;
  return r;
}

class DirectoryDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    dpdb();
    odbctest::EmptyTables();
  }
};

TEST_F(DirectoryDatabase, NewEntriesGetAnItemNameAndEnumerateByDisplayName) {
  DirectoryRecord made = Entry("", "Zoe", "main", "[SMTP:zoe@x]");
  made.EntryType = 0;
  ASSERT_EQ(CallExport(dpdb(), "DirectoryAdd", &made), 1);
  // The add writes the new ID back into the caller's record: 32 upper-case hex digits, then
  // ".MAI". The dot at index 32 is the first character outside the hex set.
  std::string id = made.DirectoryEntryID;
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id.substr(32), ".MAI");
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), 32u);

  for (const char* name : {"Amy", "O'Hara"}) {
    DirectoryRecord e = Entry("", name, "main");
    e.EntryType = 0;
    ASSERT_EQ(CallExport(dpdb(), "DirectoryAdd", &e), 1);
  }
  // This entry lies in another account, so it must stay out of the walk and the counts for "main"
  // below.
  DirectoryRecord star = Entry("*", "Star", "other");
  star.EntryType = 0;
  ASSERT_EQ(CallExport(dpdb(), "DirectoryAdd", &star), 1);

  std::string names;
  DirectoryRecord q = Entry("", "", "main");
  for (int r = CallExport(dpdb(), "DirectoryFindFirst", &q); r == 1; r = CallExport(dpdb(), "DirectoryFindNext", &q)) {
    names += std::string(q.DisplayName) + ";";
    int32_t position = 1;
    EXPECT_EQ(CallExport(dpdb(), "SetPosition", &position), 1);  // changes nothing
  }
  EXPECT_EQ(names, "Amy;O'Hara;Zoe;");

  // The star is compared as plain text here, even with no account given, and finds the entry
  // stored under that very ID.
  DirectoryRecord literal = Entry("*", "", "");
  ASSERT_EQ(CallExport(dpdb(), "DirectoryGet", &literal), 1);
  EXPECT_STREQ(literal.DisplayName, "Star");
  DirectoryRecord byId = Entry(id.c_str(), "", "");
  ASSERT_EQ(CallExport(dpdb(), "DirectoryGet", &byId), 1);
  EXPECT_STREQ(byId.MailAddress, "[SMTP:zoe@x]");

  DirectoryRecord inMain = Entry("", "", "main");
  EXPECT_EQ(CallExport(dpdb(), "GetLength", &inMain), 3);
  EXPECT_EQ(CallExport(dpdb(), "DirectoryGetLength", &inMain), 3);
}

}  // namespace
