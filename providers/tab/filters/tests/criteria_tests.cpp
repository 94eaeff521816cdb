// The criteria tables, CRITERIA\<CriteriaID>.TAB of each scope.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "providers/tab/filters/tests/filter_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using filtertest::Criteria;
using filtertest::FilterCalls;
using filtertest::Scope;
using tabtest::ConfigFile;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

const Scope kSystem{};

// Each test starts from a reset configuration, but the loaded library is shared by the whole
// process, so its state outside the configuration carries over between tests.
class CriteriaTable : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  std::string criteria(const char* id) const {
    return ReadBytes(ConfigFile(std::string("FILTERS/CRITERIA/") + id + ".TAB"));
  }
  // Writes the file directly, past the library, so a test can start from lines that CriteriaAdd
  // does not write, such as one with five columns.
  void plant(const char* id, const char* bytes) const {
    tabtest::MakeFolder(ConfigFile("FILTERS/CRITERIA"));
    WriteBytes(ConfigFile(std::string("FILTERS/CRITERIA/") + id + ".TAB"), bytes);
  }
  const FilterCalls& lib = FilterCalls::backend();
};

TEST_F(CriteriaTable, AddWritesSixColumnsFromTheFirstLineOnAndComparesAllButFrequency) {
  CriteriaRecord words = Criteria(kSystem, "C1", 1, "3", "viagra,casino", "SUBJECT", "Subject has words", 1);
  EXPECT_EQ(lib.CriteriaAdd(&words), 1);
  EXPECT_EQ(criteria("C1"), "1\t3\tviagra,casino\tSUBJECT\tSubject has words\t1");
  CriteriaRecord size = Criteria(kSystem, "C1", 1, "12", "1000", "", "Larger than", 2);
  EXPECT_EQ(lib.CriteriaAdd(&size), 1);
  // The line break goes in front of the added line, so the file does not end with one. The empty
  // type still keeps its tab.
  EXPECT_EQ(criteria("C1"), "1\t3\tviagra,casino\tSUBJECT\tSubject has words\t1\r\n1\t12\t1000\t\tLarger than\t2");

  // The id "c1" reaches the table C1, and the texts differ only in case. Frequency 5 against 1
  // does not count, so this is a duplicate.
  CriteriaRecord sameOtherFrequency = Criteria(kSystem, "c1", 1, "3", "VIAGRA,CASINO", "subject", "SUBJECT HAS WORDS", 5);
  EXPECT_EQ(lib.CriteriaAdd(&sameOtherFrequency), 0);
  // The set's id names the table and is never a column.
  CriteriaRecord otherSet = Criteria(kSystem, "C2", 1, "3", "viagra,casino", "SUBJECT", "Subject has words", 1);
  EXPECT_EQ(lib.CriteriaAdd(&otherSet), 1);
  EXPECT_EQ(criteria("C2"), "1\t3\tviagra,casino\tSUBJECT\tSubject has words\t1");
}

TEST_F(CriteriaTable, TheSetsIdMustBeAFileName) {
  for (const char* id : {"", "..", "../C1", "a\\b", "a/b"}) {
    CriteriaRecord record = Criteria(kSystem, id, 1, "3", "words");
    EXPECT_EQ(lib.CriteriaAdd(&record), 0) << id;
    EXPECT_EQ(lib.CriteriaFindFirst(&record), 0) << id;
  }
  // The id is checked before the scope folder is made, so neither the adds nor the finds leave
  // FILTERS behind.
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("FILTERS")));
}

TEST_F(CriteriaTable, ALineWithoutItsFrequencyReadsItAsOne) {
  // The three lines end differently: no sixth column, a sixth column of 7, and a last tab with
  // nothing after it.
  plant("C1", "1\t3\twords\tSUBJECT\tfive columns\r\n1\t4\tmore\tBODY\tsix columns\t7\r\n1\t5\tx\tBODY\tempty sixth\t");
  struct Case {
    const char* rule;
    // A missing column reads as 1, but a column that is present and empty reads as 0.
    int32_t frequency;
  } cases[] = {{"3", 1}, {"4", 7}, {"5", 0}};
  for (const Case& c : cases) {
    // Status -1 and the empty texts match anything, so the rule alone picks the line.
    CriteriaRecord query = Criteria(kSystem, "C1", -1, c.rule);
    ASSERT_EQ(lib.CriteriaGet(&query), 1) << c.rule;
    EXPECT_EQ(query.Frequency, c.frequency) << c.rule;
  }
}

TEST_F(CriteriaTable, GetIgnoresTheDescriptionInTheQuery) {
  plant("C1", "1\t3\twords\tSUBJECT\tSubject has words\t1");
  CriteriaRecord query = Criteria(kSystem, "C1", 1, "3", "", "", "some other text");
  ASSERT_EQ(lib.CriteriaGet(&query), 1);
  EXPECT_STREQ(query.Description, "Subject has words");
  EXPECT_STREQ(query.Values, "words");
  // The id is not read from the line; it is what the query held.
  EXPECT_STREQ(query.CriteriaID, "C1");
  // Finds compare the description.
  CriteriaRecord find = Criteria(kSystem, "C1", 1, "3", "", "", "some other text");
  EXPECT_EQ(lib.CriteriaFindFirst(&find), 0);
}

TEST_F(CriteriaTable, FindWalksTheSetInFileOrderUndisturbedByAnotherThread) {
  plant("C1", "1\t3\ta\t\t\t1\r\n1\t4\tb\t\t\t1\r\n1\t5\tc\t\t\t1");
  plant("C2", "1\t9\tx\t\t\t1");
  CriteriaRecord query = Criteria(kSystem, "C1");
  std::vector<std::string> rules;
  ASSERT_EQ(lib.CriteriaFindFirst(&query), 1);
  rules.push_back(query.RuleID);
  // Runs a complete walk of another set between the first and second find of this thread. With a
  // position shared by all threads, the loop below would go on from where that walk stopped.
  std::thread other([this] {
    CriteriaRecord elsewhere = Criteria(kSystem, "C2");
    EXPECT_EQ(lib.CriteriaFindFirst(&elsewhere), 1);
    EXPECT_EQ(lib.CriteriaFindNext(&elsewhere), 0);
  });
  other.join();
  for (;;) {
    // A hit overwrites the query with the found line. Without a fresh query the next find would
    // look for rule 3 again and miss rule 4.
    query = Criteria(kSystem, "C1");
    if (!lib.CriteriaFindNext(&query)) break;
    rules.push_back(query.RuleID);
  }
  EXPECT_EQ(rules, (std::vector<std::string>{"3", "4", "5"}));
}

TEST_F(CriteriaTable, EditAndRemoveWorkOnTheQuerysSet) {
  plant("C1", "1\t3\ta\t\t\t1\r\n1\t4\tb\t\t\t1");
  CriteriaRecord match = Criteria(kSystem, "C1", -1, "4");
  // The new values' set id is not used: an edit never moves a criterion.
  CriteriaRecord values = Criteria(kSystem, "C9", 0, "4", "changed", "BODY", "edited", 3);
  EXPECT_EQ(lib.CriteriaEdit(&match, &values), 1);
  // The edited line keeps its place, and the line that did not match is unchanged.
  EXPECT_EQ(criteria("C1"), "1\t3\ta\t\t\t1\r\n0\t4\tchanged\tBODY\tedited\t3");
  EXPECT_FALSE(tabtest::FileExists(ConfigFile("FILTERS/CRITERIA/C9.TAB")));
  CriteriaRecord missingSet = Criteria(kSystem, "C5", -1, "4");
  EXPECT_EQ(lib.CriteriaEdit(&missingSet, &values), 0);

  CriteriaRecord first = Criteria(kSystem, "C1", -1, "3");
  EXPECT_EQ(lib.CriteriaRemove(&first), 1);
  // The second call finds no line to drop, which counts as failure.
  EXPECT_EQ(lib.CriteriaRemove(&first), 0);
  EXPECT_EQ(criteria("C1"), "0\t4\tchanged\tBODY\tedited\t3");
}

TEST_F(CriteriaTable, ACriteriaLineMayBeLongerThanOtherTablesLines) {
  // The line comes to 2262 characters, well over the 1022 at which the filter list stops.
  std::string values(2000, 'w');
  CriteriaRecord longValues = Criteria(kSystem, "C1", 1, "3", values.c_str(), std::string(127, 't').c_str(),
                                       std::string(127, 'd').c_str(), 1);
  EXPECT_EQ(lib.CriteriaAdd(&longValues), 1);
  // In order: status and rule with their tabs, values, tab, type, tab, description, tab, and the
  // one-digit frequency.
  EXPECT_EQ(criteria("C1").size(), 2 + 2 + 2000 + 1 + 127 + 1 + 127 + 1 + 1u);
}

}  // namespace
