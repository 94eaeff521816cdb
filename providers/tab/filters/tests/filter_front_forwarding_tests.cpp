// The filter front ZVAIMF loaded over this backend, as the filter automation
// classes load it: every family reaches the tables, and a local CriteriaAdd
// of the attachment rule without patterns stores the default list.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "common/files.h"
#include "providers/tab/filters/tests/filter_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using filtertest::Action;
using filtertest::Criteria;
using filtertest::Filter;
using filtertest::FilterCalls;
using filtertest::Scope;
using filtertest::Task;
using tabtest::ConfigFile;
using tabtest::ReadBytes;

const Scope kSystem{};
// The exact text expected in Values: patterns separated by commas without spaces. The literals
// join into one string, so the comma ending the first line is needed.
const char kDefaultList[] =
    "*.386,*.ade,*.adp,*.adt,*.bas,*.bat,*.cmd,*.com,*.crt,*.dot,*.exe,*.hta,*.inf,*.ini,*.ins,*.isp,*.js,*.jse,"
    "*.msi,*.msp,*.ov,*.pcd,*.pif,*.reg,*.scr,*.sct,*.shs,*.sys,*.vb,*.vbe,*.vbs,*.wsc,*.wsf";

// The front is loaded while the fixture is constructed, which is before SetUp resets the
// configuration. Later tests use the same loaded copy.
class FilterFront : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  const FilterCalls& front = FilterCalls::front();
};

TEST_F(FilterFront, EveryFamilyReachesTheTables) {
  FilterRecord filter = Filter(kSystem, "F1", 1, "C1", "", "Spam");
  EXPECT_EQ(front.FilterAdd(&filter), 1);
  // The empty ActionID and Note keep their places, hence the double tab and the tab at the end.
  EXPECT_EQ(ReadBytes(ConfigFile("FILTERS/FILTER.TAB")), "F1\t1\tC1\t\tSpam\t");
  CriteriaRecord words = Criteria(kSystem, "C1", 1, "3", "casino", "SUBJECT", "words", 1);
  EXPECT_EQ(front.CriteriaAdd(&words), 1);
  // The task's ActionID is the filter's entry id. FilterRemove looks for the actions table under
  // that name.
  TaskRecord task = Task(kSystem, "F1", 1, "T1", "Junk", "MOVE", "Move");
  EXPECT_EQ(front.TaskAdd(&task), 1);
  ActionRecord entry = Action(kSystem, "", 1, "k1");
  EXPECT_EQ(front.ActionAdd(&entry), 1);
  EXPECT_TRUE(filtertest::IsNewEntryId(entry.ActionEntryID)) << entry.ActionEntryID;

  FilterRecord query = Filter(kSystem, "f1");
  ASSERT_EQ(front.FilterGet(&query), 1);
  EXPECT_STREQ(query.Description, "Spam");
  CriteriaRecord criteria = Criteria(kSystem, "C1");
  ASSERT_EQ(front.CriteriaFindFirst(&criteria), 1);
  EXPECT_STREQ(criteria.Values, "casino");
  // The match gives only the id, so the later remove has to take the criteria id from the stored
  // line. The edit therefore keeps "C1" in its values.
  FilterRecord match = Filter(kSystem, "F1"), values = Filter(kSystem, "F1", 0, "C1", "", "Spam off");
  EXPECT_EQ(front.FilterEdit(&match, &values), 1);
  EXPECT_EQ(front.FilterRemove(&match), 1);
  // Removing the filter takes both tables filled above with it, also when the call comes through
  // the front.
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("FILTERS/CRITERIA/C1.TAB")));
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("FILTERS/ACTIONS/F1.TAB")));
  // The front must not export this name.
  EXPECT_EQ(dlsym(front.handle, "SetLoggingFunction"), nullptr);
}

// The rule id counts by its leading number: "9", "09" and "9x" are all rule 9, while "19" is not.
// Patterns given by the caller are kept.
TEST_F(FilterFront, TheAttachmentRuleWithoutPatternsGetsTheDefaultList) {
  struct Case {
    const char* rule;
    const char* values;
    const char* stored;
  } cases[] = {
      {"9", "", kDefaultList},
      {"09", "", kDefaultList},
      {"9x", "", kDefaultList},
      {"9", "*.zip", "*.zip"},
      {"19", "", ""},
      {"3", "", ""},
  };
  // Counts the lines so that the break goes before every line but the first.
  int line = 0;
  std::string expected;
  for (const Case& c : cases) {
    CriteriaRecord record = Criteria(kSystem, "C1", 1, c.rule, c.values, "", "", 1);
    // All cases go into one set. None is refused as a duplicate, because the rule text differs or,
    // for the two "9" cases, the values do.
    ASSERT_EQ(front.CriteriaAdd(&record), 1) << c.rule;
    // The front fills in the caller's record too, not only the stored line.
    EXPECT_STREQ(record.Values, c.stored) << c.rule;
    expected += (line++ ? "\r\n" : "") + std::string("1\t") + c.rule + "\t" + c.stored + "\t\t\t1";
  }
  EXPECT_EQ(ReadBytes(ConfigFile("FILTERS/CRITERIA/C1.TAB")), expected);

  // The backend itself stores what it is given.
  CriteriaRecord direct = Criteria(kSystem, "C2", 1, "9", "", "", "", 1);
  // The same rule with empty values, sent past the front, is stored with its third column empty.
  ASSERT_EQ(FilterCalls::backend().CriteriaAdd(&direct), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("FILTERS/CRITERIA/C2.TAB")), "1\t9\t\t\t\t1");
}

}  // namespace
