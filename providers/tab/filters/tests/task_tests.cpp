// The actions tables, ACTIONS\<ActionID>.TAB of each scope.
#include <gtest/gtest.h>

#include <string>

#include "providers/tab/filters/tests/filter_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using filtertest::FilterCalls;
using filtertest::Scope;
using filtertest::Task;
using tabtest::ConfigFile;
using tabtest::ReadBytes;

// SetUp and tasks() spell out these same two names in their paths, so a change here has to be made
// there as well.
const Scope kMailbox{"Main", "alice"};

class TaskTable : public ::testing::Test {
 protected:
  void SetUp() override {
    tabtest::ResetConfiguration();
    tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/MAILBOXES/alice"));
  }
  // Returns the raw bytes, so the tests also pin the separators and line ends.
  std::string tasks(const char* id) const {
    return ReadBytes(ConfigFile(std::string("POSTOFFICES/Main/MAILBOXES/alice/RULES/ACTIONS/") + id + ".TAB"));
  }
  const FilterCalls& lib = FilterCalls::backend();
};

TEST_F(TaskTable, AddWritesFiveColumnsIntoTheActionListsTable) {
  TaskRecord move = Task(kMailbox, "F1", 1, "T1", "Junk", "MOVE", "Move to Junk");
  EXPECT_EQ(lib.TaskAdd(&move), 1);
  // The action id is no column: it names the file F1.TAB. The last line carries no line end.
  EXPECT_EQ(tasks("F1"), "1\tT1\tJunk\tMOVE\tMove to Junk");
  TaskRecord copy = Task(kMailbox, "F1", 1, "T2", "bob@example.com", "FORWARD", "Forward");
  EXPECT_EQ(lib.TaskAdd(&copy), 1);
  // The identical record is refused, and the next check shows that the table did not grow. It also
  // shows CR LF standing between lines, not after the last.
  EXPECT_EQ(lib.TaskAdd(&copy), 0);
  EXPECT_EQ(tasks("F1"), "1\tT1\tJunk\tMOVE\tMove to Junk\r\n1\tT2\tbob@example.com\tFORWARD\tForward");

  // The id becomes a file name, so an empty one, the parent folder and one with a separator are
  // all refused.
  for (const char* id : {"", "..", "x/y"}) {
    TaskRecord bad = Task(kMailbox, id, 1, "T1");
    EXPECT_EQ(lib.TaskAdd(&bad), 0) << id;
  }
}

TEST_F(TaskTable, GetIgnoresTheDescriptionAndFindsCompareIt) {
  TaskRecord move = Task(kMailbox, "F1", 1, "T1", "Junk", "MOVE", "Move to Junk");
  ASSERT_EQ(lib.TaskAdd(&move), 1);
  // The query finds the stored 1 and T1 although it holds -1, a lower-case t1 and empty texts: -1
  // and empty restrict nothing, and case does not count.
  TaskRecord query = Task(kMailbox, "F1", -1, "t1", "", "", "other text");
  ASSERT_EQ(lib.TaskGet(&query), 1);
  EXPECT_STREQ(query.Description, "Move to Junk");
  EXPECT_STREQ(query.ActionID, "F1");
  TaskRecord find = Task(kMailbox, "F1", -1, "t1", "", "", "other text");
  EXPECT_EQ(lib.TaskFindFirst(&find), 0);
  find = Task(kMailbox, "F1", -1, "t1");
  EXPECT_EQ(lib.TaskFindFirst(&find), 1);
}

TEST_F(TaskTable, EditAndRemove) {
  TaskRecord move = Task(kMailbox, "F1", 1, "T1", "Junk", "MOVE", "Move to Junk");
  ASSERT_EQ(lib.TaskAdd(&move), 1);
  TaskRecord match = Task(kMailbox, "F1", -1, "T1");
  // In the values 0 is an ordinary number and gets stored, unlike the -1 in the match record. T1
  // stays the same, so the match record still finds the line for TaskRemove below.
  TaskRecord values = Task(kMailbox, "F1", 0, "T1", "Trash", "MOVE", "Move to Trash");
  EXPECT_EQ(lib.TaskEdit(&match, &values), 1);
  EXPECT_EQ(tasks("F1"), "0\tT1\tTrash\tMOVE\tMove to Trash");
  EXPECT_EQ(lib.TaskRemove(&match), 1);
  EXPECT_EQ(lib.TaskRemove(&match), 0);
  EXPECT_EQ(tasks("F1"), "");
}

}  // namespace
