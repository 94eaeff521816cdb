// ZVAIPOTD's group and group member calls, checked against GROUP.TAB and the
// member tables under GROUPS.
#include <gtest/gtest.h>

#include <string>

#include "common/files.h"
#include "providers/tab/tests/potd_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using tabtest::ConfigFile;
using tabtest::Group;
using tabtest::Member;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

// Runs ZVAIPOTD's group and group member calls on a reset configuration and compares the results
// with the exact bytes on disk. A test plants a table or builds one through the calls, then checks
// the return code, the record and the file. GroupTables makes only the Main folder, so that the
// add test can watch GROUPS being created. GroupMembers builds on that fixture and makes GROUPS
// itself. One loaded library serves all tests, so each walk over a table starts with a FindFirst
// and never relies on an earlier position.
class GroupTables : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
  }
  std::string groupTable() const { return ReadBytes(ConfigFile("POSTOFFICES/Main/GROUP.TAB")); }
  // The group's name is the file name: "Sales" gives GROUPS/Sales.TAB.
  std::string memberPath(const char* group) const {
    return ConfigFile(std::string("POSTOFFICES/Main/GROUPS/") + group + ".TAB");
  }
  const tabtest::PotdLibrary& lib = tabtest::PotdLibrary::get();
};

TEST_F(GroupTables, AddMakesTheMemberFolderAndWritesGroupFileBeforeGroupName) {
  // The helper takes the name before the file, but the table holds the file before the name. The
  // distinct texts "Sales" and "sales.grp" would show a swap.
  GroupRecord sales = Group("Main", "sales@example.com", "Sales", "sales.grp", 1);
  EXPECT_EQ(lib.GroupAdd(&sales), 1);
  EXPECT_TRUE(tabtest::FileExists(ConfigFile("POSTOFFICES/Main/GROUPS")));
  EXPECT_EQ(groupTable(), "sales@example.com\tsales.grp\tSales\t1");

  // An empty field does not take part in the duplicate check, so this record collides by address
  // alone and the next one by name alone.
  GroupRecord sameAddress = Group("Main", "SALES@example.com", "", "", 0);
  EXPECT_EQ(lib.GroupAdd(&sameAddress), 0);
  GroupRecord sameName = Group("Main", "", "sales", "", 0);
  EXPECT_EQ(lib.GroupAdd(&sameName), 0);
  GroupRecord support = Group("Main", "help@example.com", "Support", "", 0);
  EXPECT_EQ(lib.GroupAdd(&support), 1);
  // The line end is written between lines, not after the last one. An empty group file still keeps
  // its column, hence the two tabs in a row.
  EXPECT_EQ(groupTable(), "sales@example.com\tsales.grp\tSales\t1\r\nhelp@example.com\t\tSupport\t0");

  // The name becomes part of a path, so "../x" would put the member table outside GROUPS.
  GroupRecord escape = Group("Main", "x@example.com", "../x", "", 0);
  EXPECT_EQ(lib.GroupAdd(&escape), 0);
  // GROUPS is made on demand, but a missing postoffice folder is not: the add fails and leaves
  // nothing behind.
  GroupRecord noPostoffice = Group("Ghost", "x@example.com", "X", "", 0);
  EXPECT_EQ(lib.GroupAdd(&noPostoffice), 0);
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Ghost")));
}

TEST_F(GroupTables, GetAndEditMatchAddressAndName) {
  // The leading empty line must be skipped by GroupGet and kept by GroupEdit.
  WriteBytes(ConfigFile("POSTOFFICES/Main/GROUP.TAB"), "\r\nsales@x\tf\tSales\t1\r\nhelp@x\t\tSupport\t0");
  // No line holds status -9, so reading 0 afterwards proves that the field was filled from the
  // table.
  GroupRecord byName = Group("Main", "", "support", "", -9);
  ASSERT_EQ(lib.GroupGet(&byName), 1);
  EXPECT_STREQ(byName.RecipientAddress, "help@x");
  EXPECT_STREQ(byName.GroupName, "Support");
  EXPECT_EQ(byName.GroupStatus, 0);
  // The address is on one line and the name on the other; both have to match on the same line.
  GroupRecord mismatch = Group("Main", "sales@x", "Support", "", -9);
  EXPECT_EQ(lib.GroupGet(&mismatch), 0);

  GroupRecord filter = Group("Main", "SALES@X", "");
  GroupRecord values = Group("Main", "sales@x", "Sales", "new.grp", 2);
  EXPECT_EQ(lib.GroupEdit(&filter, &values), 1);
  EXPECT_EQ(groupTable(), "\r\nsales@x\tnew.grp\tSales\t2\r\nhelp@x\t\tSupport\t0");
}

TEST_F(GroupTables, FindStopsAtAnEmptyLineAndGoesOnAfterIt) {
  WriteBytes(ConfigFile("POSTOFFICES/Main/GROUP.TAB"), "a@x\t\tA\t1\r\n\r\nb@x\t\tB\t1");
  GroupRecord record = Group("Main", "", "");
  ASSERT_EQ(lib.GroupFindFirst(&record), 1);
  EXPECT_STREQ(record.GroupName, "A");
  // The empty line uses up one step and gives 0, yet the position moves on, so the next call
  // reaches B. A 0 here does not have to mean the end.
  EXPECT_EQ(lib.GroupFindNext(&record), 0);  // the empty line
  ASSERT_EQ(lib.GroupFindNext(&record), 1);
  EXPECT_STREQ(record.GroupName, "B");
  EXPECT_EQ(lib.GroupFindNext(&record), 0);
}

TEST_F(GroupTables, RemoveDeletesTheGroupsMemberTable) {
  WriteBytes(ConfigFile("POSTOFFICES/Main/GROUP.TAB"), "sales@x\t\tSales\t1\r\nhelp@x\t\tSupport\t0");
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/GROUPS"));
  WriteBytes(memberPath("Sales"), "a@x\r\nb@x");
  WriteBytes(memberPath("Support"), "c@x");

  GroupRecord sales = Group("Main", "", "Sales");
  EXPECT_EQ(lib.GroupRemove(&sales), 1);
  EXPECT_EQ(groupTable(), "help@x\t\tSupport\t0");
  EXPECT_FALSE(tabtest::FileExists(memberPath("Sales")));
  EXPECT_TRUE(tabtest::FileExists(memberPath("Support")));

  // A rewrite that drops nothing still returns 1; 0 is the answer for the postoffice that has no
  // table.
  GroupRecord nobody = Group("Main", "", "Nobody");
  EXPECT_EQ(lib.GroupRemove(&nobody), 1);
  GroupRecord ghost = Group("Ghost", "", "Sales");
  EXPECT_EQ(lib.GroupRemove(&ghost), 0);
}

class GroupMembers : public GroupTables {
 protected:
  void SetUp() override {
    // The base step goes first, since it resets the configuration and makes the folder that GROUPS
    // is put in.
    GroupTables::SetUp();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/GROUPS"));
  }
  std::string members() const { return ReadBytes(memberPath("Sales")); }
};

TEST_F(GroupMembers, AddAppendsAddressesOnceInAnyCase) {
  // No GroupAdd has run, so GROUP.TAB has no "Sales": the member table alone is enough, and the
  // first add creates it.
  GroupMemberRecord first = Member("Main", "Sales", "a@example.com");
  EXPECT_EQ(lib.GroupMemberAdd(&first), 1);
  EXPECT_EQ(members(), "a@example.com");
  GroupMemberRecord second = Member("Main", "Sales", "b@example.com");
  EXPECT_EQ(lib.GroupMemberAdd(&second), 1);
  // Both texts differ in case. "SALES" must lead to the existing Sales.TAB, or the address would
  // not be seen as a duplicate.
  GroupMemberRecord again = Member("Main", "SALES", "A@EXAMPLE.COM");
  EXPECT_EQ(lib.GroupMemberAdd(&again), 0);
  GroupMemberRecord empty = Member("Main", "Sales", "");
  EXPECT_EQ(lib.GroupMemberAdd(&empty), 0);
  EXPECT_EQ(members(), "a@example.com\r\nb@example.com");

  GroupMemberRecord noFolder = Member("Other", "Sales", "a@example.com");
  EXPECT_EQ(lib.GroupMemberAdd(&noFolder), 0);
  GroupMemberRecord escape = Member("Main", "..", "a@example.com");
  EXPECT_EQ(lib.GroupMemberAdd(&escape), 0);
  // The group name ".." plus ".TAB" would give a file called "...TAB".
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("POSTOFFICES/Main/GROUPS/...TAB")));
}

TEST_F(GroupMembers, GetLooksForTheAddressAndChangesNothing) {
  WriteBytes(memberPath("Sales"), "a@x\r\n\r\nb@x");
  struct Case {
    const char* address;
    int result;
  } cases[] = {{"B@X", 1}, {"a@x", 1}, {"c@x", 0}, {"", 0}};
  for (const Case& c : cases) {
    GroupMemberRecord record = Member("Main", "Sales", c.address);
    EXPECT_EQ(lib.GroupMemberGet(&record), c.result) << c.address;
    // A hit does not copy the table's spelling back: "B@X" stays as it is although the line says
    // "b@x".
    EXPECT_STREQ(record.Address, c.address);
  }
}

TEST_F(GroupMembers, EditAndRemoveWorkOnMatchingLines) {
  WriteBytes(memberPath("Sales"), "a@x\r\nb@x\r\nc@x");
  GroupMemberRecord filter = Member("Main", "Sales", "B@X"), values = Member("Main", "Sales", "bee@x");
  EXPECT_EQ(lib.GroupMemberEdit(&filter, &values), 1);
  EXPECT_EQ(members(), "a@x\r\nbee@x\r\nc@x");

  GroupMemberRecord one = Member("Main", "Sales", "a@x");
  EXPECT_EQ(lib.GroupMemberRemove(&one), 1);
  EXPECT_EQ(members(), "bee@x\r\nc@x");
  // For removal an empty address matches every line, whereas GroupMemberAdd and GroupMemberGet
  // answer it with 0.
  GroupMemberRecord everyone = Member("Main", "Sales", "");
  EXPECT_EQ(lib.GroupMemberRemove(&everyone), 1);
  EXPECT_EQ(members(), "");

  GroupMemberRecord missing = Member("Main", "Nobody", "");
  EXPECT_EQ(lib.GroupMemberRemove(&missing), 0);
  EXPECT_EQ(lib.GroupMemberEdit(&missing, &values), 0);
}

TEST_F(GroupMembers, FindCopiesEachLineAndGivesZeroForEmptyOnes) {
  WriteBytes(memberPath("Sales"), "a@x\r\n\r\nb@x");
  // The address is no filter here; it is overwritten by the line that is found.
  GroupMemberRecord record = Member("Main", "Sales", "ignored");
  ASSERT_EQ(lib.GroupMemberFindFirst(&record), 1);
  EXPECT_STREQ(record.Address, "a@x");
  EXPECT_EQ(lib.GroupMemberFindNext(&record), 0);
  ASSERT_EQ(lib.GroupMemberFindNext(&record), 1);
  EXPECT_STREQ(record.Address, "b@x");
  // This 0 is the real end, and the return code alone does not tell it from the 0 for the empty
  // line above.
  EXPECT_EQ(lib.GroupMemberFindNext(&record), 0);
  GroupMemberRecord missing = Member("Main", "Nobody", "");
  EXPECT_EQ(lib.GroupMemberFindFirst(&missing), 0);
}

}  // namespace
