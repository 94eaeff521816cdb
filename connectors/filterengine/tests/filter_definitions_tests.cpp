// Loading filter sets from the filter provider's tables: scopes, enabled
// lines, the limit of 100, criteria lines, scripts, and the system set's
// reload on request.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "common/registry_access.h"
#include "connectors/filterengine/filter_definitions.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::filters;

// The static local is built on the first call and kept until the program ends, so the tests of one
// process share a single home. What keeps them apart is the fresh config folder that SetUp makes.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("filterengine-tests");
  return home;
}

// Tests write tables below config with write() and read them back with load(), which fills a new
// set on each call. The last two tests use the process-wide system set instead and release it
// themselves at their end.
class FilterLoading : public ::testing::Test {
 protected:
  void SetUp() override { config = testsupport::FreshFolder(Home().path("config")); }
  void write(const std::string& relative, const std::string& text) {
    std::string path = config + "/" + relative;
    // The path holds at least the slash after config, so rfind finds one and the substr gives the
    // parent folder.
    testsupport::MakeFolder(path.substr(0, path.rfind('/')));
    testsupport::WriteBytes(path, text);
  }
  // The two names choose the scope: both empty reads FILTERS, a postoffice alone reads
  // Postoffices/po/RULES, and both together read Postoffices/po/Mailboxes/mb/RULES.
  FilterSet load(const std::string& postoffice = "", const std::string& mailbox = "") {
    FilterSet set;
    set.Postoffice = postoffice;
    set.Mailbox = mailbox;
    LoadFilterSet(config, set);
    return set;
  }
  std::string config;
};

TEST_F(FilterLoading, EnabledLinesLoadInOrderWithTheirColumns) {
  // The second column decides whether a line loads: 1 and 2 do, 0 and the non-number x do not, and
  // the blank line adds nothing. Five lines therefore give two filters, FLT1 and FLT3, whether a
  // line ends in CRLF or in LF alone.
  write("FILTERS/FILTER.TAB",
        "FLT1\t1\tCRT1\tACT1\tFirst\tnote\r\n"
        "FLT2\t0\tCRT2\tACT2\tDisabled\r\n"
        "FLT3\t2\tCRT3\tACT3\tSecond\n"
        "FLT4\tx\tCRT4\tACT4\tNot a number\n"
        "\n");
  FilterSet set = load();
  ASSERT_EQ(2, set.FilterCount);
  EXPECT_EQ("FLT1", set.Filters[0]->FilterEntryID);
  EXPECT_EQ("CRT1", set.Filters[0]->CriteriaID);
  EXPECT_EQ("First", set.Filters[0]->FilterName);
  EXPECT_EQ("FLT3", set.Filters[1]->FilterEntryID);
  EXPECT_EQ("Second", set.Filters[1]->FilterName);
  EXPECT_EQ(0, set.UsesScript);
}

TEST_F(FilterLoading, AHundredFiltersAtMost) {
  std::string list;
  for (int i = 1; i <= 105; ++i) list += "FLT" + std::to_string(i) + "\t1\tCRT" + std::to_string(i) + "\t\tF\r\n";
  write("FILTERS/FILTER.TAB", list);
  testing::internal::CaptureStdout();
  FilterSet set = load();
  std::string output = testing::internal::GetCapturedStdout();
  EXPECT_EQ(100, set.FilterCount);
  // The first hundred lines are the ones kept; FLT101 to FLT105 are dropped.
  EXPECT_EQ("FLT100", set.Filters.back()->FilterEntryID);
  size_t first = output.find("Too Many Filters Defined\r\n");
  ASSERT_NE(std::string::npos, first);
  // Five lines are over the limit, yet the message is printed once.
  EXPECT_EQ(std::string::npos, output.find("Too Many Filters Defined", first + 1));
  EXPECT_NE(std::string::npos, output.find("Loaded 100 Filters\n"));
}

TEST_F(FilterLoading, CriteriaLinesFillTheSlotsByPosition) {
  write("Postoffices/po/RULES/FILTER.TAB", "FLT1\t1\tCRT1\t\tRule\r\n");
  std::string criteria =
      "1\tR0\tfree,cheap\t0\tSubject\t0\r\n"  // status 1, frequency 0 -> 1
      "0\tR1\tx\t0\tBody\t0\r\n"              // not in use keeps 0
      "1\tR2\ta@b\t0\tTo\t3\r\n"
      "1\tR3\tc\t0\tCc\r\n";                  // no frequency column -> 1
  for (int i = 4; i < 25; ++i) criteria += "1\tR\tv" + std::to_string(i) + "\t0\td\t2\r\n";
  write("Postoffices/po/RULES/CRITERIA/CRT1.TAB", criteria);
  // A script beside the system criteria is never read for a postoffice rule.
  write("FILTERS/CRITERIA/CRT1.ZVS", "If [ZV_SUBJECT] Then FilterResult = 1\r\n");
  // The script beside the postoffice's own table is not taken either: UsesScript stays 0 and the
  // slots hold the table's values.
  write("Postoffices/po/RULES/CRITERIA/CRT1.ZVS", "If [ZV_BODY] Then FilterResult = 1\r\n");

  FilterSet set = load("po");
  ASSERT_EQ(1, set.FilterCount);
  const FilterDefinition& filter = *set.Filters[0];
  EXPECT_EQ(0, filter.UsesScript);
  struct Expected {
    int id;
    int status;
    const char* values;
    int frequency;
  };
  // The comma list free,cheap is stored with a tab between its values, while ValueCount stays 1,
  // since a table line counts as one entry. Only scripts raise the count, one for each use of a
  // criterion.
  for (Expected e : {Expected{0, 1, "free\tcheap", 1}, Expected{1, 0, "x", 0}, Expected{2, 1, "a@b", 3},
                     Expected{3, 1, "c", 1}, Expected{22, 1, "v22", 2}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.status, filter.Slots[e.id].Status);
    EXPECT_EQ(e.values, filter.Slots[e.id].Values);
    EXPECT_EQ(e.frequency, filter.Slots[e.id].Frequency);
    EXPECT_EQ(1, filter.Slots[e.id].ValueCount);
  }
}

TEST_F(FilterLoading, AShortCriteriaTableLeavesTheRestOutOfUse) {
  write("Postoffices/po/Mailboxes/mb/RULES/FILTER.TAB", "FLT1\t1\tCRT1\t\tRule\r\n");
  write("Postoffices/po/Mailboxes/mb/RULES/CRITERIA/CRT1.TAB", "1\tR0\tfree\t0\tSubject\t1\r\n");
  FilterSet set = load("po", "mb");
  ASSERT_EQ(1, set.FilterCount);
  for (int id = 1; id < kCriterionCount; ++id) EXPECT_EQ(0, set.Filters[0]->Slots[id].Status) << id;
  EXPECT_EQ(1, set.Filters[0]->Slots[0].Status);
}

TEST_F(FilterLoading, ASystemScriptReplacesTheCriteriaTable) {
  write("FILTERS/FILTER.TAB", "FLT1\t1\tCRT1\t\tScripted\r\nFLT2\t1\tCRT2\t\tTable\r\n");
  // Values come from the text between the comma and the closing parenthesis, without quotes:
  // SUBJECT appears twice, once in lower case, and gives slot 0 two values joined by a tab.
  // ALLMESSAGES and BODY have no comma after the bracket and end up with a lone carriage return.
  // The unknown NOSUCH is passed over and BODY after it still counts.
  const std::string script =
      "If CriteriaMet([ZV_SUBJECT],\"free money\") And [ZV_SIZE],1000) Then\r\n"
      "  FilterResult = 1\r\nElseIf [ZV_ALLMESSAGES] Then FilterResult = CriteriaMet([ZV_subject],\"cheap\")\r\n"
      "[ZV_NOSUCH] [ZV_BODY]\r\nEnd If\r\n"
      "x = [ZV_TO], 5\r\ny = [ZV_CC]\r\n";  // no closing parenthesis: parsing ends at TO
  write("FILTERS/CRITERIA/CRT1.ZVS", script);
  // This table must leave no trace: slot 0 of the first filter holds the script's two values and
  // not fromtable.
  write("FILTERS/CRITERIA/CRT1.TAB", "1\tR0\tfromtable\t0\tSubject\t1\r\n");
  write("FILTERS/CRITERIA/CRT2.TAB", "1\tR0\tfromtable\t0\tSubject\t1\r\n");
  FilterSet set = load();
  ASSERT_EQ(2, set.FilterCount);
  // One scripted filter is enough to set the flag of the whole set; the second filter keeps its
  // own at 0 and loads from its table.
  EXPECT_EQ(1, set.UsesScript);
  const FilterDefinition& scripted = *set.Filters[0];
  EXPECT_EQ(1, scripted.UsesScript);
  EXPECT_EQ(script, scripted.ScriptText);
  EXPECT_EQ(1, scripted.Slots[0].Status);
  EXPECT_EQ(2, scripted.Slots[0].ValueCount);
  EXPECT_EQ("free money\tcheap", scripted.Slots[0].Values);
  EXPECT_EQ("1000", scripted.Slots[7].Values);
  EXPECT_EQ("\r", scripted.Slots[15].Values);
  EXPECT_EQ("\r", scripted.Slots[1].Values);
  EXPECT_EQ(0, scripted.Slots[2].Status);
  // CC stands after the TO that ends the parsing, so its slot is never reached.
  EXPECT_EQ(0, scripted.Slots[3].Status);
  EXPECT_EQ(0, set.Filters[1]->UsesScript);
  EXPECT_EQ("fromtable", set.Filters[1]->Slots[0].Values);
}

TEST_F(FilterLoading, NamesThatAreNoSingleComponentReadNothing) {
  write("FILTERS/FILTER.TAB", "FLT1\t1\t../../secret\t\tEscape\r\n");
  // Joined to FILTERS/CRITERIA, the criteria ID ../../secret would lead to exactly this file. The
  // filter itself still loads, but with its slots out of use.
  write("secret.TAB", "1\tR0\tleaked\t0\tSubject\t1\r\n");
  write("Postoffices/po/RULES/FILTER.TAB", "FLT1\t1\tCRT1\t\tRule\r\n");
  FilterSet set = load();
  ASSERT_EQ(1, set.FilterCount);
  EXPECT_EQ(0, set.Filters[0]->Slots[0].Status);
  // The path would resolve to the postoffice folder that exists, so 0 shows that the name is
  // refused and not merely missing.
  EXPECT_EQ(0, load("../Postoffices/po").FilterCount);
  // A mailbox without a postoffice does not fall back to the system set, which has one filter
  // here.
  EXPECT_EQ(0, load("", "mb").FilterCount);
  EXPECT_EQ(1, load("PO").FilterCount);  // names are matched without regard to case
  EXPECT_EQ(0, load("missing").FilterCount);
}

TEST_F(FilterLoading, ResultsAreAllocatedPerFilterAndStartEmpty) {
  write("FILTERS/FILTER.TAB", "FLT1\t1\tCRT1\t\tA\r\nFLT2\t1\tCRT2\t\tB\r\n");
  FilterSet set = load();
  FilterRunResults results;
  AllocateCriterionResults(set, results);
  ASSERT_EQ(2, results.Count);
  EXPECT_EQ(0, results.Results[1]->MetCount[22]);
  EXPECT_EQ("", results.Results[1]->ValueResults[22][15]);
  ReleaseCriterionResults(results);
  EXPECT_EQ(0, results.Count);
  ReleaseFilterSet(set);
  // The release leaves FilterCount at 2 and only ResetFilterSet brings it to 0, so a caller that
  // goes by the count needs the reset as well.
  EXPECT_EQ(2, set.FilterCount);
  ResetFilterSet(set);
  EXPECT_EQ(0, set.FilterCount);
}

TEST_F(FilterLoading, TheSystemSetReloadsOnlyOnRequest) {
  constexpr const char* key = ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER";
  write("FILTERS/FILTER.TAB", "FLT1\t1\tCRT1\t\tA\r\n");
  LoadSystemFilterSet(config);
  // The shared pointer is taken before the reload, so the checks at the end can tell whether
  // replacing the current set touches one still in use.
  SharedFilterSet held = CurrentSystemFilterSet();
  ASSERT_EQ(1, held->FilterCount);

  write("FILTERS/FILTER.TAB", "FLT1\t1\tCRT1\t\tA\r\nFLT2\t1\tCRT2\t\tB\r\n");
  // The table already has its second line, so a set that stays at one filter shows that the flag,
  // not the changed file, starts a reload.
  ASSERT_EQ(1, WriteRegistryDword(key, "Reload", 0));
  EXPECT_EQ(0, ReloadSystemFiltersIfRequested(config));
  EXPECT_EQ(1, CurrentSystemFilterSet()->FilterCount);

  ASSERT_EQ(1, WriteRegistryDword(key, "Reload", 1));
  EXPECT_EQ(1, ReloadSystemFiltersIfRequested(config));
  EXPECT_EQ(2, CurrentSystemFilterSet()->FilterCount);
  // Starting at 7 keeps a read that leaves the variable alone from passing as the 0 that a
  // finished reload writes back.
  uint32_t reload = 7;
  ASSERT_EQ(1, ReadRegistryDword(key, "Reload", &reload));
  EXPECT_EQ(0u, reload);
  EXPECT_EQ(1, held->FilterCount);  // a run that took the old set keeps it whole
  EXPECT_EQ("A", held->Filters[0]->FilterName);
  ReleaseSystemFilterSet();
  // After the release the current set is an empty one and not a null pointer, so it can still be
  // dereferenced.
  EXPECT_EQ(0, CurrentSystemFilterSet()->FilterCount);
}

TEST_F(FilterLoading, RunsDuringReloadsSeeWholeSets) {
  std::string list;
  for (int i = 1; i <= 50; ++i) list += "FLT" + std::to_string(i) + "\t1\tCRT\t\tF\r\n";
  write("FILTERS/FILTER.TAB", list);
  // The set is loaded before the reader starts; otherwise its first looks could find a count other
  // than 50 and be taken for partial sets.
  LoadSystemFilterSet(config);
  std::atomic<bool> stop{false};
  std::atomic<int> partial{0};
  std::thread reader([&] {
    while (!stop) {
      SharedFilterSet set = CurrentSystemFilterSet();
      // Count and vector are compared through one held pointer, so a mismatch can only come from a
      // set published before it was complete or changed afterwards.
      if (set->FilterCount != 50 || set->Filters.size() != 50u) ++partial;
    }
  });
  testing::internal::CaptureStdout();
  for (int i = 0; i < 20; ++i) {
    WriteRegistryDword(ZV_ROOT_KEY "\\Agents\\MTA\\Filters\\MTAFILTER", "Reload", 1);
    ReloadSystemFiltersIfRequested(config);
  }
  testing::internal::GetCapturedStdout();
  // The flag has to be set before the join, since the reader loops until it sees it.
  stop = true;
  reader.join();
  EXPECT_EQ(0, partial.load());
  ReleaseSystemFilterSet();
}

}  // namespace
