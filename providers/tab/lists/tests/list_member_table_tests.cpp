// Member tables through the built ZVAILSTD.so: one address per line, matched
// by name, by exact address for Get and by wildcard for FindNext.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/files.h"
#include "platform/change_batch.h"
#include "providers/tab/lists/tests/list_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace listtest {
namespace {

using tabtest::ConfigFile;
using tabtest::FileExists;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

// Checks member tables by calling the library's exports and then comparing the bytes of news.TAB,
// so both the return value and the stored lines are pinned down. Each test starts from a reset
// configuration with an empty LISTS folder for postoffice Main. The add helper fills the table
// through the library, while WriteBytes plants lines the library would not write itself, such as
// blank ones or ones with more columns. The last test runs one list of steps twice, singly and in
// a batch, and expects the same bytes.
class MemberTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    // ListMemberAdd does not create this folder, so without it the adds in these tests would
    // return 0.
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/LISTS"));
  }
  static std::string members() { return ReadBytes(ConfigFile("POSTOFFICES/Main/LISTS/news.TAB")); }
  void add(std::initializer_list<const char*> addresses) {
    for (const char* address : addresses) {
      ListMemberRecord member = Member("Main", "news", address);
      // A failed ASSERT leaves only this helper, not the test that called it; the address in the
      // message tells which add failed.
      ASSERT_EQ(lib.ListMemberAdd(&member), 1) << address;
    }
  }
  // Every address FindFirst/FindNext give for a query, in order.
  std::vector<std::string> found(const char* query) {
    std::vector<std::string> addresses;
    ListMemberRecord record = Member("Main", "news", query);
    for (int more = lib.ListMemberFindFirst(&record); more; more = lib.ListMemberFindNext(&record)) {
      addresses.push_back(record.Address);
      // Each find step overwrites Address with the address it found. The query has to be put back
      // before the next step, or that step would look for the found address instead of the
      // pattern.
      std::strcpy(record.Address, query);
    }
    return addresses;
  }

  const ListLibrary& lib = ListLibrary::get();
};

TEST_F(MemberTable, AddCreatesTheTableAndAppendsAddressesNotYetThere) {
  add({"ann@example.com"});
  EXPECT_EQ(members(), "ann@example.com");
  add({"bob@example.com"});
  // Only the case differs from the stored address, and that still counts as a duplicate. The table
  // keeps its first spelling, and lines are separated by CRLF with none after the last.
  ListMemberRecord again = Member("Main", "news", "ANN@example.com");
  EXPECT_EQ(lib.ListMemberAdd(&again), 0);
  EXPECT_EQ(members(), "ann@example.com\r\nbob@example.com");
}

TEST_F(MemberTable, AddNeedsTheListsFolderAndAnAddressThatIsOneColumn) {
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Other"));
  // Other exists but has no LISTS folder, so the add fails and must not create the folder on the
  // way.
  ListMemberRecord member = Member("Other", "news", "ann@example.com");
  EXPECT_EQ(lib.ListMemberAdd(&member), 0);
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Other/LISTS")));
  // An empty address, one with a tab and one with a line break would each give something other
  // than a single one-column line.
  for (const char* bad : {"", "a\tb@example.com", "a\r\nb@example.com"}) {
    ListMemberRecord refused = Member("Main", "news", bad);
    EXPECT_EQ(lib.ListMemberAdd(&refused), 0) << bad;
  }
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Main/LISTS/news.TAB")));
}

TEST_F(MemberTable, EditAndRemoveReportWhetherALineMatchedAndKeepOnlyTheAddressColumn) {
  // The line for ann has a second column and is not the one edited, yet the edit drops that
  // column, because a change rewrites the whole table with addresses only.
  WriteBytes(ConfigFile("POSTOFFICES/Main/LISTS/news.TAB"), "ann@example.com\tlegacy\r\nbob@example.com");
  ListMemberRecord match = Member("Main", "news", "BOB@example.com");
  ListMemberRecord values = Member("Main", "news", "robert@example.com");
  EXPECT_EQ(lib.ListMemberEdit(&match, &values), 1);
  EXPECT_EQ(members(), "ann@example.com\r\nrobert@example.com");
  // The first edit renamed bob, so the same match now finds no line: the result is 0 and the bytes
  // stay the same.
  EXPECT_EQ(lib.ListMemberEdit(&match, &values), 0);
  EXPECT_EQ(members(), "ann@example.com\r\nrobert@example.com");

  ListMemberRecord ann = Member("Main", "news", "ann@EXAMPLE.com");
  EXPECT_EQ(lib.ListMemberRemove(&ann), 1);
  EXPECT_EQ(members(), "robert@example.com");
  EXPECT_EQ(lib.ListMemberRemove(&ann), 0);

  // With no table for the list, edit and remove return 0 and must not leave an empty file behind.
  ListMemberRecord otherList = Member("Main", "missing", "");
  EXPECT_EQ(lib.ListMemberEdit(&otherList, &values), 0);
  EXPECT_EQ(lib.ListMemberRemove(&otherList), 0);
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Main/LISTS/missing.TAB")));
}

TEST_F(MemberTable, GetComparesTheWholeAddressWithoutCaseAndChangesNothing) {
  add({"ann@example.com", "bob@example.com"});
  // The list name is also given in another case, so NEWS has to reach news.TAB.
  ListMemberRecord query = Member("Main", "NEWS", "Bob@Example.COM");
  query.ListMemberType = 7;
  query.Status = 9;
  ListMemberRecord before = query;
  EXPECT_EQ(lib.ListMemberGet(&query), 1);
  // Comparing the whole record shows that Get is only a test for presence: the caller's spelling,
  // 7 and 9 all stay, and the stored address is not copied in.
  EXPECT_EQ(std::memcmp(&query, &before, sizeof query), 0);

  // Get takes no wildcard and no part of an address, and an empty address is not a request for any
  // member, as it is in a find.
  for (const char* missing : {"", "*@example.com", "bob"}) {
    ListMemberRecord other = Member("Main", "news", missing);
    EXPECT_EQ(lib.ListMemberGet(&other), 0) << missing;
  }
}

TEST_F(MemberTable, FindMatchesTheQueryAsAWildcardInFileOrder) {
  // The blank third line must not come back as a member with an empty address. The capitals in
  // carl's domain check that the pattern ignores case.
  WriteBytes(ConfigFile("POSTOFFICES/Main/LISTS/news.TAB"),
             "ann@example.com\r\nbob@other.org\r\n\r\ncarl@EXAMPLE.com");
  EXPECT_EQ(found("*@example.com"), (std::vector<std::string>{"ann@example.com", "carl@EXAMPLE.com"}));
  EXPECT_EQ(found(""), (std::vector<std::string>{"ann@example.com", "bob@other.org", "carl@EXAMPLE.com"}));
  EXPECT_EQ(found("bob@other.org"), (std::vector<std::string>{"bob@other.org"}));
  EXPECT_TRUE(found("nobody@example.com").empty());
}

TEST_F(MemberTable, ListAndMemberCursorsAreSeparate) {
  add({"ann@example.com", "bob@example.com"});
  ListRecord list = FullList("Main", "news");
  ASSERT_EQ(ListLibrary::get().ListAdd(&list), 1);
  ListMemberRecord member = Member("Main", "news", "");
  ASSERT_EQ(lib.ListMemberFindFirst(&member), 1);
  ListRecord enumerated = ListQuery("Main", "");
  ASSERT_EQ(lib.ListFindFirst(&enumerated), 1);
  // FindFirst left ann in Address, so the empty query is restored first. Had the list walk moved
  // the member cursor, this step would not give bob.
  std::strcpy(member.Address, "");
  EXPECT_EQ(lib.ListMemberFindNext(&member), 1);
  EXPECT_STREQ(member.Address, "bob@example.com");
}

// A walk keeps the table it read, but a change to the file between two
// steps is seen at the next one, as when every step read the file.
TEST_F(MemberTable, AWalkSeesChangesMadeWhileItRuns) {
  add({"ann@example.com", "bob@example.com", "carl@example.com"});
  ListMemberRecord member = Member("Main", "news", "");
  ASSERT_EQ(lib.ListMemberFindFirst(&member), 1);
  EXPECT_STREQ(member.Address, "ann@example.com");
  // The walk has given ann, and the table then becomes ann, carl, dora. The remaining steps must
  // give carl and dora: bob is gone, and removing his line must not make the walk skip carl.
  add({"dora@example.com"});
  ListMemberRecord gone = Member("Main", "news", "bob@example.com");
  ASSERT_EQ(lib.ListMemberRemove(&gone), 1);
  std::vector<std::string> rest;
  for (std::strcpy(member.Address, ""); lib.ListMemberFindNext(&member); std::strcpy(member.Address, ""))
    rest.push_back(member.Address);
  EXPECT_EQ(rest, (std::vector<std::string>{"carl@example.com", "dora@example.com"}));
  // The file written over in place (same inode) is read again too.
  WriteBytes(ConfigFile("POSTOFFICES/Main/LISTS/news.TAB"), "eve@example.com\r\ncarl@example.com");
  EXPECT_EQ(found(""), (std::vector<std::string>{"eve@example.com", "carl@example.com"}));
}

TEST_F(MemberTable, NamesThatWouldLeaveTheirFolderAreRefused) {
  // This is the file that a list name of ../news would reach from LISTS. It has to exist, or the
  // calls could fail just because nothing was there.
  WriteBytes(ConfigFile("POSTOFFICES/Main/news.TAB"), "ann@example.com");  // LISTS\..\news
  for (auto [postoffice, list] : {std::pair{"Main", "../news"}, {"Main", ".."}, {"..", "news"}, {"Main", "a\\b"},
                                  {"Main", ""}, {"", "news"}}) {
    SCOPED_TRACE(std::string(postoffice) + " | " + list);
    ListMemberRecord member = Member(postoffice, list, "ann@example.com");
    ListMemberRecord values = Member(postoffice, list, "eve@example.com");
    EXPECT_EQ(lib.ListMemberAdd(&member), 0);
    EXPECT_EQ(lib.ListMemberGet(&member), 0);
    EXPECT_EQ(lib.ListMemberFindFirst(&member), 0);
    EXPECT_EQ(lib.ListMemberEdit(&member, &values), 0);
    EXPECT_EQ(lib.ListMemberRemove(&member), 0);
  }
  // Add, edit and remove were all tried on these names, so unchanged bytes show that none of them
  // got through to the file.
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Main/news.TAB")), "ann@example.com");
}

// Member steps, each with its result, over a table whose old lines carry
// more columns (every change keeps only the addresses): alone and in a batch,
// where the table's index by address picks the lines and the columns are
// dropped once, they give the same results and bytes.
constexpr char kKeyedSeed[] = "[SMTP:ann@x]\t0\t1\r\n[SMTP:BOB@x]\r\n\r\n[SMTP:Ann@X]\tjunk";

// newAddress is used by edit steps only and is empty in the others.
struct MemberStep {
  char what;  // 'a' add, 'e' edit, 'r' remove, 'g' get
  const char* address;
  int result;
  const char* newAddress = "";
};

// Each step builds on the table the earlier ones left, so adding or moving one changes later
// results. Removing ann leaves dave, a blank line, carl and Bob; ANN is then appended, and carl's
// line becomes Ann. An edit may thus create a duplicate that an add would refuse.
constexpr MemberStep kMemberSteps[] = {
    {'g', "[smtp:ANN@X]", 1},  // a line of more columns
    {'a', "[SMTP:ann@X]", 0},  // a duplicate in another case
    {'a', "[SMTP:carl@x]", 1},
    {'e', "[SMTP:bob@X]", 1, "[SMTP:dave@x]"},  // the key changes
    {'g', "[SMTP:bob@x]", 0},
    {'a', "[SMTP:Bob@x]", 1},  // its old key is free again
    {'g', "[SMTP:DAVE@x]", 1},
    {'r', "[SMTP:ann@x]", 1},  // two lines go
    {'g', "[SMTP:ann@x]", 0},
    {'a', "[SMTP:ANN@x]", 1},
    {'e', "[SMTP:carl@x]", 1, "[SMTP:Ann@x]"},  // to a key already there
    {'e', "[SMTP:carl@x]", 0, "[SMTP:eve@x]"},
    {'a', "[SMTP:ann@x]", 0},
};

void runMemberSteps(const ListLibrary& lib, bool inBatch) {
  for (size_t n = 0; n < std::size(kMemberSteps); ++n) {
    const MemberStep& step = kMemberSteps[n];
    // Both runs share these steps, so a failure message needs the step number and the mode.
    SCOPED_TRACE("step " + std::to_string(n + 1) + (inBatch ? " in the batch" : " alone"));
    ListMemberRecord record = Member("Main", "news", step.address);
    ListMemberRecord values = Member("Main", "news", step.newAddress);
    switch (step.what) {
      case 'a': EXPECT_EQ(lib.ListMemberAdd(&record), step.result); break;
      case 'e': EXPECT_EQ(lib.ListMemberEdit(&record, &values), step.result); break;
      case 'r': EXPECT_EQ(lib.ListMemberRemove(&record), step.result); break;
      case 'g': EXPECT_EQ(lib.ListMemberGet(&record), step.result); break;
    }
  }
}

TEST_F(MemberTable, KeyedStepsInABatchWriteWhatSingleStepsWrite) {
  const std::string path = ConfigFile("POSTOFFICES/Main/LISTS/news.TAB");
  WriteBytes(path, kKeyedSeed);
  runMemberSteps(lib, false);
  const std::string single = members();
  // The blank line survives, dave stands where BOB was, and both spellings of ann remain: one from
  // the edit, one from the add.
  EXPECT_EQ(single, "[SMTP:dave@x]\r\n\r\n[SMTP:Ann@x]\r\n[SMTP:Bob@x]\r\n[SMTP:ANN@x]");

  // The second run needs the same starting bytes, put on disk before the batch opens so that they
  // are not part of it.
  WriteBytes(path, kKeyedSeed);
  zv::batch::Scope batch;
  runMemberSteps(lib, true);
  // Inside the batch the get steps already saw the changes, but the file still holds the seed
  // until Commit.
  EXPECT_EQ(members(), kKeyedSeed);
  ASSERT_TRUE(batch.Commit());
  EXPECT_EQ(members(), single);
}

}  // namespace
}  // namespace listtest
