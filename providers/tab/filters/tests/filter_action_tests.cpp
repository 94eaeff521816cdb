// The filter-action table, FILTER-ACTION.TAB of each scope, whose entries get
// their ids from the backend.
#include <gtest/gtest.h>

#include <string>

#include "providers/tab/filters/tests/filter_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using filtertest::Action;
using filtertest::FilterCalls;
using filtertest::Scope;
using tabtest::ConfigFile;
using tabtest::ReadBytes;

const Scope kPostoffice{"Main", ""};

// Only the postoffice's own folder is made here, since the backend refuses a postoffice without
// one. RULES is left for the backend to create.
class FilterActionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main"));
  }
  std::string table() const { return ReadBytes(ConfigFile("POSTOFFICES/Main/RULES/FILTER-ACTION.TAB")); }
  const FilterCalls& lib = FilterCalls::backend();
};

TEST_F(FilterActionTable, AddGivesEachEntryAFreshIdAndTheCallerGetsIt) {
  // The id passed in is replaced by a generated one, both in the record and in the table.
  ActionRecord first = Action(kPostoffice, "caller-id", 1, "k1", "k2", "t1", "t2");
  ASSERT_EQ(lib.ActionAdd(&first), 1);
  std::string firstId = first.ActionEntryID;
  EXPECT_TRUE(filtertest::IsNewEntryId(firstId)) << firstId;
  EXPECT_EQ(table(), firstId + "\t1\tk1\tk2\tt1\tt2");

  // Only the status differs from the first entry, which is enough to make this a new one.
  ActionRecord second = Action(kPostoffice, "", 0, "k1", "k2", "t1", "t2");
  ASSERT_EQ(lib.ActionAdd(&second), 1);
  std::string secondId = second.ActionEntryID;
  EXPECT_TRUE(filtertest::IsNewEntryId(secondId)) << secondId;
  EXPECT_NE(secondId, firstId);
  EXPECT_EQ(table(), firstId + "\t1\tk1\tk2\tt1\tt2\r\n" + secondId + "\t0\tk1\tk2\tt1\tt2");

  // The duplicate test uses the id the caller passed; a refused entry keeps it.
  ActionRecord duplicate = Action(kPostoffice, "", 1, "K1", "K2", "T1", "T2");
  EXPECT_EQ(lib.ActionAdd(&duplicate), 0);
  EXPECT_STREQ(duplicate.ActionEntryID, "");
  // Every field but the id is empty or -1 and so matches anything; the stored id alone makes it a
  // duplicate.
  ActionRecord byStoredId = Action(kPostoffice, firstId.c_str(), -1);
  EXPECT_EQ(lib.ActionAdd(&byStoredId), 0);
}

TEST_F(FilterActionTable, GetIgnoresText2AndEditRemoveMatchAllSix) {
  ActionRecord entry = Action(kPostoffice, "", 1, "k1", "k2", "t1", "t2");
  ASSERT_EQ(lib.ActionAdd(&entry), 1);
  std::string id = entry.ActionEntryID;
  // Text2 differs from the stored "t2". Get still hits and replaces it, while the find below
  // compares it and misses.
  ActionRecord query = Action(kPostoffice, id.c_str(), -1, "", "", "", "other");
  ASSERT_EQ(lib.ActionGet(&query), 1);
  EXPECT_STREQ(query.Text2, "t2");
  ActionRecord find = Action(kPostoffice, id.c_str(), -1, "", "", "", "other");
  EXPECT_EQ(lib.ActionFindFirst(&find), 0);

  // The match holds just the id, its other fields matching anything. The values repeat the id
  // because it is written as the first column.
  ActionRecord match = Action(kPostoffice, id.c_str()), values = Action(kPostoffice, id.c_str(), 2, "a", "b", "c", "d");
  EXPECT_EQ(lib.ActionEdit(&match, &values), 1);
  EXPECT_EQ(table(), id + "\t2\ta\tb\tc\td");
  EXPECT_EQ(lib.ActionRemove(&match), 1);
  EXPECT_EQ(table(), "");
}

}  // namespace
