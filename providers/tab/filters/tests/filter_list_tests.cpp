// The filter lists of the three scopes, checked against the bytes of their
// FILTER.TAB files: adds, the order moves of FilterEdit, the dependent
// deletes of FilterRemove, reads and the events of the filter list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "providers/tab/filters/tests/filter_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace {

using filtertest::Filter;
using filtertest::FilterCalls;
using filtertest::Scope;
using tabtest::ConfigFile;
using tabtest::FileExists;
using tabtest::ReadBytes;
using tabtest::WriteBytes;

const Scope kSystem{};
const Scope kPostoffice{"Main", ""};
// Lies below kPostoffice, so a mix-up of the two scopes' folders would show.
const Scope kMailbox{"Main", "alice"};

// Tests compare whole files, so column order, empty columns and line breaks are all part of what
// they fix.
class FilterList : public ::testing::Test {
 protected:
  void SetUp() override { tabtest::ResetConfiguration(); }
  std::string systemList() const { return ReadBytes(ConfigFile("FILTERS/FILTER.TAB")); }
  // Writes the list directly, so a test can hold lines that FilterAdd refuses or does not write,
  // such as an empty one or a criteria id with a path in it.
  void plantSystemList(const char* bytes) const {
    tabtest::MakeFolder(ConfigFile("FILTERS"));
    WriteBytes(ConfigFile("FILTERS/FILTER.TAB"), bytes);
  }
  // The filter ids of the system list, in order.
  std::vector<std::string> systemOrder() const {
    std::vector<std::string> ids;
    FilterRecord query = Filter(kSystem, "");
    for (int found = lib.FilterFindFirst(&query); found; found = lib.FilterFindNext(&query)) {
      ids.push_back(query.FilterEntryID);
      // The hit has filled the query with the found filter. It is emptied again, or the next find
      // would look for that same filter.
      query = Filter(kSystem, "");
    }
    return ids;
  }
  const FilterCalls& lib = FilterCalls::backend();
};

TEST_F(FilterList, AddCreatesTheScopeFolderAndAppendsSixColumns) {
  FilterRecord spam = Filter(kSystem, "F1", 1, "C1", "A1", "Spam", "catches spam");
  EXPECT_EQ(lib.FilterAdd(&spam), 1);
  EXPECT_EQ(systemList(), "F1\t1\tC1\tA1\tSpam\tcatches spam");
  // The event belongs to the creation of the file. The second add below finds the file there, and
  // the count stays at 1.
  EXPECT_EQ(tabtest::CountEventsStartingWith("ZV-IF-100 creating new filter file "), 1);
  auto created = tabtest::LastEvent("ZV-IF-100 creating new filter file " + ConfigFile("FILTERS/FILTER.TAB") + "\n");
  ASSERT_TRUE(created.has_value());
  EXPECT_EQ(created->source, "ZV-PR-FILTER");
  EXPECT_EQ(created->eventId, 0x40000001u);
  EXPECT_EQ(created->type, 4);
  EXPECT_TRUE(created->strings[0].starts_with("ZV-PR-FILTER error: "));

  FilterRecord virus = Filter(kSystem, "F2", 0, "C2", "", "Virus", "");
  EXPECT_EQ(lib.FilterAdd(&virus), 1);
  // An empty ActionID or Note still gets its tab, so each line has six columns.
  EXPECT_EQ(systemList(), "F1\t1\tC1\tA1\tSpam\tcatches spam\r\nF2\t0\tC2\t\tVirus\t");
  EXPECT_EQ(tabtest::CountEventsStartingWith("ZV-IF-100 creating new filter file "), 1);
}

TEST_F(FilterList, AnEntryEqualInAllSixColumnsIsADuplicate) {
  FilterRecord spam = Filter(kSystem, "F1", 1, "C1", "A1", "Spam", "note");
  ASSERT_EQ(lib.FilterAdd(&spam), 1);
  // All columns are compared without regard to case, so this counts as the stored entry.
  FilterRecord sameOtherCase = Filter(kSystem, "f1", 1, "c1", "a1", "SPAM", "NOTE");
  EXPECT_EQ(lib.FilterAdd(&sameOtherCase), 0);
  EXPECT_EQ(systemList(), "F1\t1\tC1\tA1\tSpam\tnote");
  // A different note is enough for a new entry, even with the same id: the list does not keep ids
  // unique.
  FilterRecord otherNote = Filter(kSystem, "F1", 1, "C1", "A1", "Spam", "another note");
  EXPECT_EQ(lib.FilterAdd(&otherNote), 1);
  EXPECT_EQ(systemList(), "F1\t1\tC1\tA1\tSpam\tnote\r\nF1\t1\tC1\tA1\tSpam\tanother note");
}

TEST_F(FilterList, EachScopeKeepsItsListInItsOwnFolder) {
  FilterRecord poFilter = Filter(kPostoffice, "P1", 1, "C1");
  EXPECT_EQ(lib.FilterAdd(&poFilter), 0);  // the postoffice has no folder
  // The refused add must not make the missing postoffice folder itself.
  EXPECT_FALSE(FileExists(ConfigFile("Postoffices")));

  // MAILBOXES is made here because the backend creates a folder only under an existing parent.
  // From it the mailbox add below makes alice and then RULES.
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/MAILBOXES"));
  EXPECT_EQ(lib.FilterAdd(&poFilter), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Main/RULES/FILTER.TAB")), "P1\t1\tC1\t\t\t");
  FilterRecord boxFilter = Filter(kMailbox, "M1", 1, "C9");
  EXPECT_EQ(lib.FilterAdd(&boxFilter), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Main/MAILBOXES/alice/RULES/FILTER.TAB")), "M1\t1\tC9\t\t\t");
  EXPECT_FALSE(FileExists(ConfigFile("FILTERS/FILTER.TAB")));

  // The scope is never a column: each list only sees its own filters.
  FilterRecord query = Filter(kPostoffice, "");
  // An empty query matches the first filter of the scope's list, which here must be the
  // postoffice's and not the mailbox's.
  ASSERT_EQ(lib.FilterGet(&query), 1);
  EXPECT_STREQ(query.FilterEntryID, "P1");
}

TEST_F(FilterList, ReadingAMailboxsFiltersCreatesItsRulesFolder) {
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/MAILBOXES/alice"));
  FilterRecord query = Filter(kMailbox, "");
  // Nothing is found, yet the call succeeds in making the folder. The list file itself is created
  // only by an add.
  EXPECT_EQ(lib.FilterFindFirst(&query), 0);
  EXPECT_TRUE(FileExists(ConfigFile("POSTOFFICES/Main/MAILBOXES/alice/RULES")));
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Main/MAILBOXES/alice/RULES/FILTER.TAB")));
}

TEST_F(FilterList, NamesThatWouldLeaveTheirFolderAreRefusedBeforeAnyFileIsTouched) {
  tabtest::MakeFolder(ConfigFile("POSTOFFICES/Main/MAILBOXES"));
  // A bad postoffice or mailbox is refused by reads as well as adds, because either name becomes
  // part of the folder path.
  std::vector<FilterRecord> badScopes = {
      Filter({"..", ""}, "F1", 1, "C1"),
      Filter({"a/b", ""}, "F1", 1, "C1"),
      Filter({"Main", ".."}, "F1", 1, "C1"),
      Filter({"Main", "x\\y"}, "F1", 1, "C1"),
  };
  // The first two have ids that would lead out of the folder as table names. The other two carry a
  // tab in ActionID and a line break in Description, which would break up the stored line.
  std::vector<FilterRecord> badEntries = {
      Filter(kSystem, "../F1", 1, "C1"),
      Filter(kSystem, "F1", 1, "../../POSTOFFICE"),
      Filter(kSystem, "F1", 1, "C1", "A\tB"),
      Filter(kSystem, "F1", 1, "C1", "", "a\r\nb"),
  };
  for (FilterRecord& record : badScopes) {
    EXPECT_EQ(lib.FilterAdd(&record), 0) << record.Postoffice << "|" << record.Mailbox;
    EXPECT_EQ(lib.FilterGet(&record), 0);
    EXPECT_EQ(lib.FilterFindFirst(&record), 0);
  }
  for (FilterRecord& record : badEntries) EXPECT_EQ(lib.FilterAdd(&record), 0) << record.FilterEntryID;
  // Remove deletes the actions table named by this id, so the id must pass the check before
  // anything is deleted.
  FilterRecord escape = Filter(kSystem, "../../POSTOFFICE");
  EXPECT_EQ(lib.FilterRemove(&escape), 0);
  EXPECT_FALSE(FileExists(ConfigFile("FILTERS")));
  // Mailbox ".." would resolve to this folder, since Postoffices\Main\Mailboxes\..\RULES is
  // Postoffices\Main\RULES. In the same way postoffice ".." would give RULES directly below the
  // configuration directory.
  EXPECT_FALSE(FileExists(ConfigFile("POSTOFFICES/Main/RULES")));
  EXPECT_FALSE(FileExists(ConfigFile("RULES")));
}

TEST_F(FilterList, ALineLongerThanAReaderTakesIsRefused) {
  // The fixed part takes 10 characters, so the note gets 1012 and the line is exactly 1022 long.
  std::string note(1022 - std::string("F1\t1\tC1\t\t\t").size(), 'n');
  FilterRecord fits = Filter(kSystem, "F1", 1, "C1", "", "", note.c_str());
  EXPECT_EQ(lib.FilterAdd(&fits), 1);
  // One more character makes 1023, the first length refused.
  note += "n";
  FilterRecord tooLong = Filter(kSystem, "F2", 1, "C1", "", "", note.c_str());
  EXPECT_EQ(lib.FilterAdd(&tooLong), 0);
  // The size is still that of the first line, so the refused add wrote nothing.
  EXPECT_EQ(systemList().size(), 1022u);
}

TEST_F(FilterList, GetIgnoresTheNoteInTheQueryAndLeavesTheUnstoredFieldsAlone) {
  plantSystemList("F1\t1\tC1\tA1\tSpam\tfirst note\r\nF2\t0\tC2\t\tVirus\tsecond note");
  FilterRecord query = Filter(kSystem, "f2", -1, "", "", "", "not the stored note");
  // Order, Score and Logic have no column. They are set to recognisable values to show that a hit
  // leaves them alone.
  query.Order = 7;
  query.Score = 42;
  std::snprintf(query.Logic, sizeof query.Logic, "%s", "AND");
  ASSERT_EQ(lib.FilterGet(&query), 1);
  EXPECT_STREQ(query.FilterEntryID, "F2");
  EXPECT_EQ(query.Status, 0);
  EXPECT_STREQ(query.CriteriaID, "C2");
  EXPECT_STREQ(query.Description, "Virus");
  EXPECT_STREQ(query.Note, "second note");
  EXPECT_EQ(query.Order, 7);
  EXPECT_EQ(query.Score, 42);
  EXPECT_STREQ(query.Logic, "AND");

  FilterRecord missing = Filter(kSystem, "F3");
  EXPECT_EQ(lib.FilterGet(&missing), 0);
  // A miss leaves the id in the caller's record as it was.
  EXPECT_STREQ(missing.FilterEntryID, "F3");
}

// Order is a line number starting at 1, counted after the matched filter has been taken out.
// Moving B to 3 leaves A, C, D and puts B third, giving A, C, B, D. A number past the end appends.
// With Order 0 the filter stays where it is, and a filter that is not found is inserted only when
// an order is given.
TEST_F(FilterList, EditWithAnOrderMovesTheFilterToThatLine) {
  const char* list = "A\t1\tCA\t\t\t\r\nB\t1\tCB\t\t\t\r\nC\t1\tCC\t\t\t\r\nD\t1\tCD\t\t\t";
  struct Case {
    const char* title;
    const char* match;
    const char* newId;
    int32_t order;
    std::vector<std::string> expected;
  } cases[] = {
      {"to the front", "C", "C", 1, {"C", "A", "B", "D"}},
      {"down one place", "B", "B", 3, {"A", "C", "B", "D"}},
      {"to where it is", "B", "B", 2, {"A", "B", "C", "D"}},
      {"one past the rest appends", "A", "A", 4, {"B", "C", "D", "A"}},
      {"far past the end appends", "A", "A", 99, {"B", "C", "D", "A"}},
      {"edited and moved", "D", "D2", 2, {"A", "D2", "B", "C"}},
      {"nothing matched: inserted", "X", "X", 2, {"A", "X", "B", "C", "D"}},
      {"no order: edited in place", "B", "B2", 0, {"A", "B2", "C", "D"}},
      {"no order, nothing matched", "X", "X", 0, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Every case starts from the same four filters, since the previous one changed the file.
    plantSystemList(list);
    FilterRecord match = Filter(kSystem, c.match);
    FilterRecord values = Filter(kSystem, c.newId, 1, (std::string("C") + c.match).c_str());
    values.Order = c.order;
    // The edit reports success in every case, even for the last one, where nothing matches and the
    // list stays as it was.
    EXPECT_EQ(lib.FilterEdit(&match, &values), 1);
    EXPECT_EQ(systemOrder(), c.expected);
  }
  // Every stored column comes from the new values, exactly once.
  plantSystemList(list);
  // Lower case still finds C. Its old line must be gone from the result, with the new one first.
  FilterRecord match = Filter(kSystem, "c");
  FilterRecord values = Filter(kSystem, "C", 0, "CC", "A9", "Moved", "first now");
  values.Order = 1;
  EXPECT_EQ(lib.FilterEdit(&match, &values), 1);
  EXPECT_EQ(systemList(), "C\t0\tCC\tA9\tMoved\tfirst now\r\nA\t1\tCA\t\t\t\r\nB\t1\tCB\t\t\t\r\nD\t1\tCD\t\t\t");
}

// A list that does not exist fails with and without an order, unlike an existing list in which
// nothing matches. The edit must not create the file either.
TEST_F(FilterList, EditOfAMissingListFails) {
  FilterRecord match = Filter(kSystem, "A"), values = Filter(kSystem, "A", 1);
  EXPECT_EQ(lib.FilterEdit(&match, &values), 0);
  values.Order = 1;
  EXPECT_EQ(lib.FilterEdit(&match, &values), 0);
  EXPECT_FALSE(FileExists(ConfigFile("FILTERS/FILTER.TAB")));
}

TEST_F(FilterList, RemoveDeletesTheFiltersCriteriaAndActionsTables) {
  plantSystemList("F1\t1\tC1\t\tSpam\t\r\nF2\t1\tC2\t\tVirus\t");
  tabtest::MakeFolder(ConfigFile("FILTERS/CRITERIA"));
  tabtest::MakeFolder(ConfigFile("FILTERS/ACTIONS"));
  // The contents do not matter, as the tables are deleted by name. The .BAK copies have to go with
  // their .TAB files.
  for (const char* file : {"CRITERIA/C1.TAB", "CRITERIA/C1.BAK", "CRITERIA/C2.TAB", "ACTIONS/F1.TAB",
                           "ACTIONS/F1.BAK", "ACTIONS/F2.TAB", "ACTIONS/F9.TAB"})
    WriteBytes(ConfigFile(std::string("FILTERS/") + file), "1\t9\t\t\t\t1");

  // Only the filter id is given. The criteria table's name C1 comes from the stored line, while
  // the actions table is named by the id itself.
  FilterRecord first = Filter(kSystem, "f1");
  EXPECT_EQ(lib.FilterRemove(&first), 1);
  EXPECT_EQ(systemList(), "F2\t1\tC2\t\tVirus\t");
  for (const char* file : {"CRITERIA/C1.TAB", "CRITERIA/C1.BAK", "ACTIONS/F1.TAB", "ACTIONS/F1.BAK"})
    EXPECT_FALSE(FileExists(ConfigFile(std::string("FILTERS/") + file))) << file;
  // F2's tables stay, and so does F9's, which belongs to no listed filter.
  for (const char* file : {"CRITERIA/C2.TAB", "ACTIONS/F2.TAB", "ACTIONS/F9.TAB"})
    EXPECT_TRUE(FileExists(ConfigFile(std::string("FILTERS/") + file))) << file;

  // An unknown filter removes nothing but its id's actions table.
  FilterRecord unknown = Filter(kSystem, "F9");
  // The result is 0 because no line was dropped, although the actions table of that id is deleted
  // all the same.
  EXPECT_EQ(lib.FilterRemove(&unknown), 0);
  EXPECT_FALSE(FileExists(ConfigFile("FILTERS/ACTIONS/F9.TAB")));
  EXPECT_TRUE(FileExists(ConfigFile("FILTERS/CRITERIA/C2.TAB")));
  EXPECT_EQ(systemList(), "F2\t1\tC2\t\tVirus\t");
}

TEST_F(FilterList, RemoveNeverDeletesOutsideTheScopeFolderForAStoredCriteriaId) {
  // Taken as a table name from FILTERS\CRITERIA, this id would climb two folders and reach
  // SECRET.TAB in the configuration directory.
  plantSystemList("F1\t1\t../../SECRET\t\t\t");
  WriteBytes(ConfigFile("SECRET.TAB"), "keep");
  FilterRecord first = Filter(kSystem, "F1");
  // The filter's line is still removed; only the deletion of the criteria table is skipped.
  EXPECT_EQ(lib.FilterRemove(&first), 1);
  EXPECT_EQ(ReadBytes(ConfigFile("SECRET.TAB")), "keep");
}

TEST_F(FilterList, RemoveWithoutAListReportsIt) {
  FilterRecord first = Filter(kSystem, "F1");
  EXPECT_EQ(lib.FilterRemove(&first), 0);
  // The text ends with the full path of the list and a line break. The source differs from the one
  // used when a list is created.
  auto event = tabtest::LastEvent("Unable to locate Filter.tab during delete operation " +
                                  ConfigFile("FILTERS/FILTER.TAB") + "\n");
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->source, "ZV-PR-FILTER-X");
  EXPECT_TRUE(event->strings[0].starts_with("ZV-PR-FILTER-X error: "));
}

TEST_F(FilterList, WritersThatCannotTakeTheBlockReportItAndChangeNothing) {
  // With no waiting time the writers give up at once instead of holding up the test.
  tabtest::SetTimeout("Write Wait Timeout", 0);
  plantSystemList("F1\t1\tC1\t\t\t");
  WriteBytes(ConfigFile("FILTERS/FILTER.BLK"), "");  // a live writer's, just made
  FilterRecord record = Filter(kSystem, "F2", 1, "C2");
  EXPECT_EQ(lib.FilterAdd(&record), 0);
  FilterRecord first = Filter(kSystem, "F1");
  EXPECT_EQ(lib.FilterRemove(&first), 0);
  EXPECT_EQ(systemList(), "F1\t1\tC1\t\t\t");
  // The event names the table by its lock name, relative and without extension. Add and remove
  // each have their own text, so each count shows that the right writer reported.
  EXPECT_EQ(tabtest::CountEvents("ZV-EF-100 Could not access block file FILTERS\\FILTER\n"), 1);
  EXPECT_EQ(tabtest::CountEvents("Unable to block during filter delete operation FILTERS\\FILTER\n"), 1);
}

TEST_F(FilterList, FindWalksTheListInOrderAndCountsEmptyLines) {
  // The empty line takes up a line number in the walk but is not returned as a filter. F2 behind
  // it must be found once, neither skipped nor repeated.
  plantSystemList("F1\t1\tC1\t\t\t\r\n\r\nF2\t0\tC2\t\t\t\r\nF3\t1\tC3\t\t\t");
  EXPECT_EQ(systemOrder(), (std::vector<std::string>{"F1", "F2", "F3"}));
  // Status 1 is a condition here, unlike the default -1, so the walk passes over F2, whose status
  // is 0.
  FilterRecord enabled = Filter(kSystem, "", 1);
  ASSERT_EQ(lib.FilterFindFirst(&enabled), 1);
  EXPECT_STREQ(enabled.FilterEntryID, "F1");
  enabled = Filter(kSystem, "", 1);
  ASSERT_EQ(lib.FilterFindNext(&enabled), 1);
  EXPECT_STREQ(enabled.FilterEntryID, "F3");
  // The query still holds F3 from the last hit, and no later line matches it, so the walk ends.
  EXPECT_EQ(lib.FilterFindNext(&enabled), 0);
}

}  // namespace
