// "Add New Filter Item" and "Order Filters" from the Filters node through
// the request protocol: a new filter's record and its 23 criteria, the
// notice while filtering is off, the 100-filter limit, the name's checks
// and limit, a failed criteria add leaving nothing behind; moves at both
// ends and in the middle, button states, and a filter removed meanwhile.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/standard_criteria.h"
#include "admin/filtering/tests/filtering_test_support.h"
#include "platform/registry.h"
#include "providers/interfaces/filters/default_attachments.h"
#include "testsupport/files.h"

namespace filteringtest {
namespace {

using treetest::at;
using treetest::enabledOf;
using treetest::ok;
using treetest::text;
using zv::Json;
using zv::reg::Hive;
using V = std::vector<std::string>;

// Drives the console by JSON requests against a new store and checks both the reply and what was
// stored. node_ is already JSON and goes into requests unquoted.
class FilterDialogs : public ::testing::Test {
 protected:
  // Clears what one test could leave to the next: the store, the reload flag and the filtering
  // switches. With the key gone, filtering counts as off at the start of a test.
  void SetUp() override {
    treetest::freshStore();
    treetest::Builder().postoffice("company");
    clearReloadFlag();
    zv::reg::deleteKey(Hive::LocalMachine, zv::filtering::kMTAFiltersKey);
    console_(R"({"do":"select","path":)" + node_ + "}");
  }
  // answers is a JSON array, consumed in order by the prompts the click raises. With "[]" the
  // first prompt has no answer and stays open as "pending".
  Json click(const std::string& item, const std::string& answers) {
    return console_(R"({"do":"click","path":)" + node_ + R"(,"item":")" + item + R"(","answers":)" + answers + "}");
  }
  // form is inserted as it came from pendingForm, and extra has to begin with its own comma
  // because it follows the control member directly.
  Json onForm(const std::string& what, const std::string& form, const std::string& control,
              const std::string& extra = "") {
    return console_(R"({"do":")" + what + R"(","form":)" + form + R"(,"control":")" + control + "\"" + extra + "}");
  }
  // One scripted answer for the dialog: fill in the name, set the check box to "1" or "0", press
  // OK.
  static std::string nameAnswer(const std::string& name, const std::string& status = "1") {
    return R"({"set":{"txtName":)" + treetest::quoted(name) + R"(,"chkStatus":")" + status + R"("},"press":"cmdOK"})";
  }

  const std::string node_ = treetest::machinePath({"Filters"});
  treetest::Console console_;
};

// Checks the two records a new filter consists of, the filter itself and its criteria table, and
// how their identifiers are tied together.
TEST_F(FilterDialogs, ANewFilterWithItsStandardCriteria) {
  Json reply = click("mnuFilterAdd", "[" + nameAnswer("Junk") + "]");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Add New Filter Item");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  ASSERT_EQ(listed(), V{"Junk:1"});
  const auto filters = zv::filtering::ListFilters("", "", "");
  const std::string id = filters[0].filterEntryID;
  // 3 letters of prefix and 32 further characters. The criteria identifier reuses those 32 behind
  // "CRT", so the criteria can be found from the filter's own identifier.
  ASSERT_EQ(id.size(), 35u);
  EXPECT_EQ(id.substr(0, 3), "FLT");
  EXPECT_EQ(filters[0].criteriaID, "CRT" + id.substr(3));
  EXPECT_EQ(filters[0].actionID, "");
  EXPECT_EQ(filters[0].note, "");
  const auto criteria = criteriaOf(filters[0].criteriaID, "", "");
  ASSERT_EQ(criteria.size(), 23u);
  // Index i holds RuleID i + 1. The criteria start switched off, so a new filter matches nothing
  // until the user picks one.
  for (size_t i = 0; i < criteria.size(); ++i) {
    EXPECT_EQ(criteria[i].ruleID, std::to_string(i + 1));
    EXPECT_EQ(criteria[i].description, zv::filtering::kStandardCriteria[i].description);
    EXPECT_EQ(criteria[i].status, 0);
    EXPECT_EQ(criteria[i].frequency, 1);
    // The filter front gives the attachment criterion its default list.
    EXPECT_EQ(criteria[i].values, i + 1 == zv::filters::kAttachmentRule ? zv::filters::kDefaultBlockedAttachments : "");
    EXPECT_EQ(criteria[i].type, "");
  }
  EXPECT_EQ(criteria[15].description, std::string("All Messages - Process this filter actions for all messages"));
  // The list shows it; creating asks for no reload.
  reply = console_(R"({"do":"select","path":)" + node_ + "}");
  EXPECT_EQ(treetest::column(reply), V{"Junk"});
  EXPECT_EQ(reloadFlag(), "");
  // Unchecked: stored disabled, after the first.
  click("mnuFilterAdd", "[" + nameAnswer("Quiet", "0") + "]");
  EXPECT_EQ(listed(), (V{"Junk:1", "Quiet:0"}));
}

// Enabled and Status are two separate values and both must be 1 to hide the notice. In the table,
// -1 means that the value is not written at all, which counts as off.
TEST_F(FilterDialogs, TheNoticeShowsOnlyWhileFilteringIsOff) {
  struct Case {
    int enabled, status;
    bool notice;
  } cases[] = {{-1, -1, true}, {0, 1, true}, {1, 0, true}, {1, 1, false}};
  for (const Case& c : cases) {
    zv::reg::deleteKey(Hive::LocalMachine, zv::filtering::kMTAFiltersKey);
    if (c.enabled >= 0) zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFiltersKey, "Enabled", c.enabled);
    if (c.status >= 0) zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFilterStatusKey, "Status", c.status);
    // No answers, so the dialog stays pending and its initial state can be read: box ticked, name
    // empty.
    Json reply = click("mnuFilterAdd", "[]");
    ASSERT_FALSE(pendingForm(reply).empty()) << zv::writeJson(reply);
    EXPECT_EQ(treetest::visibleOf(reply, "", "Label2"), c.notice) << c.enabled << "/" << c.status;
    EXPECT_EQ(treetest::valueOf(reply, "", "chkStatus"), "1");
    EXPECT_EQ(treetest::valueOf(reply, "", "txtName"), "");
    reply = console_(R"({"do":"answer","answer":{"press":"cmdCancel"}})");
    EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  }
  // Four dialogs were opened and cancelled, and none of them stored a filter.
  EXPECT_TRUE(listed().empty());
}

// The three answers show that the refusal keeps the dialog open: OK with no name raises the
// message, "ok" dismisses it, and the dialog is then there to be cancelled.
TEST_F(FilterDialogs, TheNameIsRequiredAndCutAtItsFieldsLimit) {
  Json reply = click("mnuFilterAdd", R"([{"set":{"txtName":""},"press":"cmdOK"},"ok",{"press":"cmdCancel"}])");
  EXPECT_EQ(messages(reply), V{"You must specify a description for the Filter|error|Error"});
  EXPECT_FALSE(reply.member("pending"));
  EXPECT_TRUE(listed().empty());
  // 130 characters are typed and the first 127 are stored; the name is cut without a message.
  const std::string longest(127, 'n');
  click("mnuFilterAdd", "[" + nameAnswer(longest + "xyz") + "]");
  EXPECT_EQ(listed(), V{longest + ":1"});
}

// The limit counts the system filters alone. 98 of them and one of a postoffice exist first; if
// the latter counted, the filter named Hundredth would be the 101st and refused, but it is
// accepted.
TEST_F(FilterDialogs, AtMostOneHundredSystemFiltersWhateverTheScope) {
  for (int i = 1; i <= 98; ++i) addFilter("F" + std::to_string(i), i % 2);
  addFilter("Elsewhere", 1, "company");
  Json reply = click("mnuFilterAdd", "[" + nameAnswer("Ninety-nine") + "]");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  reply = click("mnuFilterAdd", "[" + nameAnswer("Hundredth", "0") + "]");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  ASSERT_EQ(listed().size(), 100u);
  reply = click("mnuFilterAdd", "[" + nameAnswer("Too many") + R"(,"ok",{"press":"cmdCancel"}])");
  EXPECT_EQ(messages(reply), V{"A maximum of 100 filters can be created.|warning|Warning"});
  EXPECT_EQ(listed().size(), 100u);
  // A postoffice's filter is refused too while the server is full.
  std::string name;
  Json opened = console_(R"({"do":"verb","verb":"properties","path":)" +
                         treetest::machinePath({"Post Offices", "company"}) + treetest::kOkAnswers + "}");
  treetest::SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  sheet.show("Filters");
  // The postoffice has a single filter of its own, so this refusal can come only from the 100
  // system filters.
  reply = sheet.press("Filters", "cmdAdd", R"(,"answers":[)" + nameAnswer("Postoffice's") + R"(,"ok",{"press":"cmdCancel"}])");
  EXPECT_EQ(messages(reply), V{"A maximum of 100 filters can be created.|warning|Warning"});
  EXPECT_EQ(listed("company"), V{"Elsewhere:1"});
  sheet.cancel();
}

// The filter record is written before its criteria, so a failure in the second step has to undo
// the first.
TEST_F(FilterDialogs, AFailedCriteriaAddLeavesNothingBehind) {
  // A file where the criteria folder belongs: no criteria table can be made.
  testsupport::WriteBytes(treetest::store().config + "/FILTERS/CRITERIA", "in the way");
  Json reply = click("mnuFilterAdd", "[" + nameAnswer("Broken") + R"(,"ok",{"press":"cmdCancel"}])");
  EXPECT_EQ(messages(reply), V{"Unable to Add Filter|error|Error"});
  // The filter was stored and taken away again.
  EXPECT_TRUE(testsupport::Exists(treetest::store().config + "/FILTERS/FILTER.TAB"));
  // An existing but empty table shows that the record was written and then removed; a table that
  // was never written would not exist.
  EXPECT_EQ(testsupport::ReadBytes(treetest::store().config + "/FILTERS/FILTER.TAB"), "");
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(treetest::column(console_(R"({"do":"select","path":)" + node_ + "}")).empty());
}

// Adds what the "Order Filters" dialog needs. A move is stored when the button is pressed, so the
// tests read the store while the dialog is still open.
class OrderFilters : public FilterDialogs {
 protected:
  // The dialog, left open.
  std::string open(Json* shown = nullptr) {
    Json reply = click("mnuOrderFilters", "[]");
    EXPECT_EQ(text(&at(reply, "pending.form.title")), "Order Filters") << zv::writeJson(reply);
    if (shown) *shown = reply;
    return pendingForm(reply);
  }
  // Puts both button states into one value, so a single comparison covers them and a failure
  // prints the two together.
  static V buttons(const Json& reply) {
    return {std::string("up:") + (enabledOf(reply, "", "cmdUp") ? "on" : "off"),
            std::string("down:") + (enabledOf(reply, "", "cmdDown") ? "on" : "off")};
  }
};

// A button is on only when the selected row has a neighbour on that side, so zero rows and one row
// both give off/off.
TEST_F(OrderFilters, ButtonsForEmptySingleAndTwoRowLists) {
  Json reply;
  std::string form = open(&reply);
  EXPECT_TRUE(rowsOf(reply, "", "lvwFilters").empty());
  EXPECT_EQ(buttons(reply), (V{"up:off", "down:off"}));
  onForm("press", form, "cmdCancel");
  const std::string a = addFilter("A", 1);
  form = open(&reply);
  EXPECT_EQ(buttons(reply), (V{"up:off", "down:off"}));
  onForm("press", form, "cmdCancel");
  const std::string b = addFilter("B", 0);
  // Of the three stored filters, the one of the postoffice must not appear in the system list.
  addFilter("Other scope", 1, "company");
  form = open(&reply);
  EXPECT_EQ(rowsOf(reply, "", "lvwFilters"), (V{a + "|A|Enabled", b + "|B|Disabled"}));
  // Nothing has been selected yet; up off and down on show that the dialog opens with its first
  // row selected.
  EXPECT_EQ(buttons(reply), (V{"up:off", "down:on"}));
  reply = onForm("set", form, "lvwFilters", R"(,"value":")" + b + "\"");
  EXPECT_EQ(buttons(reply), (V{"up:on", "down:off"}));
  reply = onForm("press", form, "cmdCancel");
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
}

// Traces A B C through C up (A C B), C up (C A B), B up (C B A) and C down twice (B A C). The
// status must travel with its filter, which is why B is the disabled one.
TEST_F(OrderFilters, MovesAtBothEndsAndInTheMiddleKeepTheStatus) {
  const std::string a = addFilter("A", 1), b = addFilter("B", 0), c = addFilter("C", 1);
  const std::string form = open();
  onForm("set", form, "lvwFilters", R"(,"value":")" + c + "\"");
  Json reply = onForm("press", form, "cmdUp");
  EXPECT_EQ(listed(), (V{"A:1", "C:1", "B:0"}));
  EXPECT_EQ(rowsOf(reply, "", "lvwFilters"), (V{a + "|A|Enabled", c + "|C|Enabled", b + "|B|Disabled"}));
  EXPECT_EQ(buttons(reply), (V{"up:on", "down:on"}));
  // C is not selected again before this press: the selection follows the moved row, otherwise a
  // second press would move another filter.
  reply = onForm("press", form, "cmdUp");
  EXPECT_EQ(listed(), (V{"C:1", "A:1", "B:0"}));
  EXPECT_EQ(buttons(reply), (V{"up:off", "down:on"}));
  onForm("set", form, "lvwFilters", R"(,"value":")" + b + "\"");
  reply = onForm("press", form, "cmdUp");
  EXPECT_EQ(listed(), (V{"C:1", "B:0", "A:1"}));
  reply = onForm("set", form, "lvwFilters", R"(,"value":")" + c + "\"");
  reply = onForm("press", form, "cmdDown");
  reply = onForm("press", form, "cmdDown");
  EXPECT_EQ(listed(), (V{"B:0", "A:1", "C:1"}));
  EXPECT_EQ(rowsOf(reply, "", "lvwFilters"), (V{b + "|B|Disabled", a + "|A|Enabled", c + "|C|Enabled"}));
  EXPECT_EQ(buttons(reply), (V{"up:on", "down:off"}));
  reply = onForm("press", form, "cmdCancel");
  // Unlike a saved script, a new order does not set the reload flag.
  EXPECT_EQ(reloadFlag(), "");
  // The list of the node is rebuilt in the new order.
  EXPECT_EQ(treetest::column(console_(R"({"do":"select","path":)" + node_ + "}")), (V{"B", "A", "C"}));
}

// The open dialog still shows A, selected as the first row, when A is deleted behind it. The move
// must not write A back from the stale list, and the reply must show the rows as they are now
// stored.
TEST_F(OrderFilters, AFilterRemovedMeanwhileIsNotStoredAgain) {
  const std::string a = addFilter("A", 1), b = addFilter("B", 1);
  addFilter("C", 1);
  const std::string form = open();
  zv::filtering::RemoveFilter(a, "", "", "");
  Json reply = onForm("press", form, "cmdDown");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(listed(), (V{"B:1", "C:1"}));
  EXPECT_EQ(rowsOf(reply, "", "lvwFilters").size(), 2u);
  EXPECT_EQ(rowsOf(reply, "", "lvwFilters").at(0), b + "|B|Enabled");
  onForm("press", form, "cmdCancel");
}

}  // namespace
}  // namespace filteringtest
