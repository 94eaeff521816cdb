// "Filter Management" opened from the Filters list and the Filters pages
// through the request protocol: the criteria each scope lists, the check
// boxes storing a status, the editor of each RuleID, the script options by
// scope and "Scripting Status"; the actions with their names, "Select
// Action" and the editor of each kind, mark-as-spam reopened, deletes and
// moves keeping every action, a failing add during a move restoring the
// list; and a zelvane-admin script transcript.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/filter_script.h"
#include "admin/filtering/standard_criteria.h"
#include "admin/filtering/tests/filtering_test_support.h"
#include "platform/registry.h"

namespace filteringtest {
namespace {

using treetest::at;
using treetest::enabledOf;
using treetest::ok;
using treetest::quoted;
using treetest::text;
using treetest::visibleOf;
using zv::Json;
using zv::console::BoundObject;
using zv::reg::Hive;
using V = std::vector<std::string>;

// The 23 standard criteria of a filter, the rules in enabled switched on.
void addStandardCriteria(const std::string& criteriaID, const std::set<int>& enabled, const std::string& postoffice = "",
                         const std::string& mailbox = "") {
  // One object serves all 23 adds. Its fields are set again in each pass, so no record depends on
  // what AddCriteria left in it.
  BoundObject criteria(zv::filtering::kCriteriaClass, "");
  for (const auto& standard : zv::filtering::kStandardCriteria) {
    criteria.setText("CriteriaID", criteriaID);
    criteria.setText("RuleID", std::to_string(standard.ruleID));
    criteria.setText("CriteriaType", "");
    criteria.setText("Description", standard.description);
    // Rule 2 alone gets values, which lets the check box test prove that changing a status keeps
    // them.
    criteria.setText("Values", standard.ruleID == 2 ? "cheap,offer" : "");
    criteria.setNumber("Status", enabled.count(standard.ruleID) ? 1 : 0);
    criteria.setNumber("Frequency", 1);
    criteria.setText("Postoffice", postoffice);
    criteria.setText("Mailbox", mailbox);
    // In a helper, ASSERT returns from the helper and not from the test, so a failed add is
    // reported but the calling test goes on.
    ASSERT_EQ(criteria.call("AddCriteria"), 1);
  }
}

// Sets a search for the tasks of one ActionID in one scope. The empty texts and the status -1 do
// not narrow it: tasksOf finds tasks of differing kinds and of both states with them.
void taskQuery(BoundObject& task, const std::string& actionID, const std::string& postoffice,
               const std::string& mailbox) {
  for (const char* name : {"TaskID", "TaskType", "Description", "Values"}) task.setText(name, "");
  task.setText("ActionID", actionID);
  task.setNumber("Status", -1);
  task.setText("Postoffice", postoffice);
  task.setText("Mailbox", mailbox);
}

// taskQuery comes first because it blanks the task's fields and sets the status to -1; called
// later it would wipe the values given here.
void addTask(const std::string& actionID, const std::string& taskID, const std::string& type,
             const std::string& values, const std::string& description, int status, const std::string& postoffice = "",
             const std::string& mailbox = "") {
  BoundObject task("ZVAOMF.Task", "");
  taskQuery(task, actionID, postoffice, mailbox);
  task.setText("TaskID", taskID);
  task.setText("TaskType", type);
  task.setText("Values", values);
  task.setText("Description", description);
  task.setNumber("Status", status);
  ASSERT_EQ(task.call("AddTask"), 1) << taskID;
}

// The actions in stored order as "TaskID|TaskType|Values|Description|Status".
V tasksOf(const std::string& actionID, const std::string& postoffice = "", const std::string& mailbox = "") {
  V out;
  BoundObject task("ZVAOMF.Task", "");
  taskQuery(task, actionID, postoffice, mailbox);
  // A found task is read from the fields that held the query, so the query has to be set again
  // before FindNextTask; otherwise the search would go on with the values of the last hit.
  for (int32_t found = task.call("FindFirstTask"); found == 1; found = task.call("FindNextTask")) {
    // Values may contain the separator themselves, as in "X-A|1", so such a line is meant to be
    // compared whole and not split back into fields.
    out.push_back(task.text("TaskID") + "|" + task.text("TaskType") + "|" + task.text("Values") + "|" +
                  task.text("Description") + "|" + std::to_string(task.number("Status")));
    taskQuery(task, actionID, postoffice, mailbox);
  }
  return out;
}

// The rows of a form's list as "key|cells|checked" (checked "x" or "-").
V checkedRows(const Json& reply, const std::string& control) {
  V out;
  const Json* list = treetest::findControl(reply, "", control);
  // A control that is missing gives the same empty result as a list without rows, so a test that
  // expects no rows does not prove that the list is there.
  if (!list || !list->member("rows")) return out;
  for (const auto& row : list->member("rows")->items) {
    std::string line = text(row.member("key"));
    for (const auto& cell : row.member("cells")->items) line += "|" + text(&cell);
    out.push_back(line + (row.member("checked")->boolean ? "|x" : "|-"));
  }
  return out;
}

// The row key of a criterion, such as CRITERIA-CRT0A1B-RULE-1 for rule 1 of CRT0A1B.
std::string ruleKey(const std::string& criteriaID, int rule) {
  return "CRITERIA-" + criteriaID + "-RULE-" + std::to_string(rule);
}
// Actions share the CRITERIA- prefix. The tests pass the CriteriaID here as well, since a filter's
// actions are stored under the same identifier.
std::string taskKey(const std::string& actionID, const std::string& taskID) {
  return "CRITERIA-" + actionID + "-TASK-" + taskID;
}

// The prompts a request raised besides the dialog itself, a form by its
// name: "form:frmX", "message:text".
V shown(const Json& reply) {
  V out;
  // Answered prompts are added first and the one still open last, so the result is the order in
  // which they appeared. frmManage is left out because it is the dialog under test and would be in
  // many replies.
  auto add = [&](const Json& p) {
    const std::string kind = text(p.member("kind"));
    if (kind != "form") out.push_back(kind + ":" + text(p.member("text")));
    else if (text(&at(p, "form.name")) != "frmManage") out.push_back("form:" + text(&at(p, "form.name")));
  };
  for (const auto& p : at(reply, "prompts").items) add(p);
  if (const Json* pending = reply.member("pending")) add(*pending);
  return out;
}

// Opens "Filter Management" from any of the three scopes and keeps its id in form_, which the
// request helpers below rely on; open or openFromPage must therefore run first. sheet_ is declared
// after console_ and so is destroyed before it.
class FilterManage : public ::testing::Test {
 protected:
  // Leaves filtering off, as its key is deleted. "Scripting Status" is under kMTAFilterKey, a
  // different key, so the tests that depend on it set it themselves.
  void SetUp() override {
    treetest::freshStore();
    treetest::Builder().postoffice("company").mailbox("company", "anna");
    clearReloadFlag();
    zv::reg::deleteKey(Hive::LocalMachine, zv::filtering::kMTAFiltersKey);
  }

  // A system filter with its standard criteria; its CriteriaID in crt.
  std::string systemFilter(const std::set<int>& enabled = {}) {
    // The filter must be stored before its criteria, because crtOf takes the identifier of an
    // existing filter.
    const std::string id = addFilter("Junk", 1);
    addStandardCriteria(crtOf(id), enabled);
    return id;
  }

  // The dialog from a double click on the filter's row.
  Json open(const std::string& filter, const std::string& answers = "[]") {
    // The node is selected first, then the row "FILTER-" plus the identifier is activated, as a
    // double click would do. With the default answers the dialog stays pending and form_ receives
    // its id.
    console_(R"({"do":"select","path":)" + node_ + "}");
    Json reply = console_(R"({"do":"activate","path":)" + node_ + R"(,"rows":["FILTER-)" + filter +
                          R"("],"answers":)" + answers + "}");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    form_ = pendingForm(reply);
    return reply;
  }
  // The dialog from "Edit..." of a postoffice's or a mailbox's Filters page.
  Json openFromPage(const std::string& filter, const std::string& mailbox) {
    // A postoffice is opened from its own node, a mailbox as a row of the postoffice's Mailboxes
    // list. Both lead to a property sheet whose Filters page has the same controls, so the rest is
    // shared.
    Json opened;
    if (mailbox.empty()) {
      opened = console_(R"({"do":"verb","verb":"properties","path":)" +
                        treetest::machinePath({"Post Offices", "company"}) + treetest::kOkAnswers + "}");
    } else {
      const std::string mailboxes = treetest::machinePath({"Post Offices", "company", "Mailboxes"});
      console_(R"({"do":"select","path":)" + mailboxes + "}");
      opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":[")" + mailbox +
                        R"("])" + treetest::kOkAnswers + "}");
    }
    // The sheet stays open under the dialog for as long as the test uses it; close() cancels it
    // after the dialog has gone.
    sheet_ = std::make_unique<treetest::SheetDriver>(console_, text(&at(opened, "sheet.id")));
    sheet_->show("Filters");
    sheet_->set("Filters", "lvwFilters", quoted(filter));
    Json reply = sheet_->press("Filters", "cmdEdit", R"(,"answers":[])");
    form_ = pendingForm(reply);
    return reply;
  }

  // Common form of the control requests. rest is raw JSON and has to start with a comma, since it
  // follows the control member directly.
  Json on(const std::string& what, const std::string& control, const std::string& rest) {
    return console_(R"({"do":")" + what + R"(","form":)" + form_ + R"(,"control":")" + control + "\"" + rest + "}");
  }
  // value is raw JSON, and its shape decides the meaning for a list: one quoted key selects that
  // row, while an array names the rows that are to be ticked and thereby clears the others.
  Json set(const std::string& control, const std::string& value, const std::string& answers = "[]") {
    return on("set", control, R"(,"value":)" + value + R"(,"answers":)" + answers);
  }
  Json press(const std::string& control, const std::string& answers = "[]") {
    return on("press", control, R"(,"answers":)" + answers);
  }
  // A double click on one row. The row is given as a plain key and quoted here, unlike the value
  // of set.
  Json activate(const std::string& control, const std::string& row, const std::string& answers = "[]") {
    return on("activate", control, R"(,"rows":[)" + quoted(row) + R"(],"answers":)" + answers);
  }
  // Answers whatever prompt is pending at the moment, which may be an editor on top of the dialog;
  // form_ is left unchanged, so the dialog can be used again afterwards.
  Json answer(const std::string& answer) { return console_(R"({"do":"answer","answer":)" + answer + "}"); }
  // Ends a dialog through its Close button and fails if something is still pending. The sheet is
  // cancelled second because the dialog was opened on top of it.
  void close() {
    Json reply = press("cmdClose");
    EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
    if (sheet_) sheet_->cancel();
    sheet_.reset();
  }

  const std::string node_ = treetest::machinePath({"Filters"});
  treetest::Console console_;
  std::unique_ptr<treetest::SheetDriver> sheet_;
  std::string form_;
};

// ---- Criteria.

TEST_F(FilterManage, EachScopeListsItsCriteriaAndScriptOptions) {
  // Runs three scopes against four states of the scripting value, twelve dialogs in all, each with
  // a filter of its own.
  struct Scope {
    const char* postoffice;
    const char* mailbox;
  };
  const Scope scopes[] = {{"", ""}, {"company", ""}, {"company", "anna"}};
  // -1 missing, 2 a text, which is no DWORD.
  for (int scripting : {-1, 0, 1, 2}) {
    const char* key = zv::filtering::kMTAFilterKey;
    if (scripting < 0) zv::reg::deleteValue(Hive::LocalMachine, key, "Scripting Status");
    else if (scripting == 2) zv::reg::setString(Hive::LocalMachine, key, "Scripting Status", "1111");
    else zv::reg::setDword(Hive::LocalMachine, key, "Scripting Status", scripting);
    for (const Scope& scope : scopes) {
      SCOPED_TRACE(std::string(scope.postoffice) + "/" + scope.mailbox + " scripting " + std::to_string(scripting));
      const std::string id = addFilter("F", 1, scope.postoffice, scope.mailbox);
      const std::string crt = crtOf(id);
      // Rules 1 and 14 are on, so the first row must be ticked and the second not.
      addStandardCriteria(crt, {1, 14}, scope.postoffice, scope.mailbox);
      Json reply = *scope.postoffice ? openFromPage(id, scope.mailbox) : open(id);
      ASSERT_FALSE(form_.empty()) << zv::writeJson(reply);
      EXPECT_EQ(text(&at(reply, "pending.form.title")), "Filter Management");
      const bool system = !*scope.postoffice;
      V keys;
      // Rule 11 is listed nowhere. A postoffice or mailbox also lacks 13, 15 and 21 to 23, which
      // leaves 22 rows for a system filter and 17 for the other two scopes.
      for (int rule = 1; rule <= 23; ++rule) {
        if (rule == 11) continue;
        if (!system && (rule == 13 || rule == 15 || rule >= 21)) continue;
        keys.push_back(ruleKey(crt, rule));
      }
      const V rows = checkedRows(reply, "lvwCriteria");
      ASSERT_EQ(rows.size(), keys.size());
      // Compares the part before the first "|", which is the row key; the keys themselves contain
      // no such character.
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].substr(0, rows[i].find('|')), keys[i]);
      EXPECT_EQ(rows[0], ruleKey(crt, 1) + "|Enabled|" + zv::filtering::kStandardCriteria[0].description + "|x");
      EXPECT_EQ(rows[1], ruleKey(crt, 2) + "|Disabled|" + zv::filtering::kStandardCriteria[1].description + "|-");
      // The options need a numeric value that is not zero and a scope above the mailbox. Here 2
      // stands for the text "1111", so it counts as not offered although the text looks like a
      // number.
      const bool offered = scripting == 1 && !*scope.mailbox;
      for (const char* control : {"optStandardCriteria", "optAdvancedScripting", "cmdAdvancedScripting"})
        EXPECT_EQ(visibleOf(reply, "", control), offered) << control;
      // Holds for hidden options too: the dialog starts in standard mode, with the list usable and
      // the script button off.
      EXPECT_EQ(treetest::valueOf(reply, "", "optStandardCriteria"), "Use standard criteria");
      EXPECT_TRUE(enabledOf(reply, "", "lvwCriteria"));
      EXPECT_FALSE(enabledOf(reply, "", "cmdAdvancedScripting"));
      EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
      close();
    }
  }
  EXPECT_EQ(reloadFlag(), "");
}

// The dialog derives the identifier by exchanging a leading FLT, in upper or lower case, for CRT.
// "FLT" with nothing behind it and an identifier with another prefix are used as they are.
TEST_F(FilterManage, TheCriteriaIdentifierComesFromTheFilterEntryID) {
  const std::pair<const char*, const char*> cases[] = {
      {"FLT0A1B", "CRT0A1B"}, {"flt77", "CRT77"}, {"FLT", "FLT"}, {"XYZ9", "XYZ9"}};
  for (const auto& [filterEntryID, criteriaID] : cases) {
    // The record is written directly because the test has to choose the FilterEntryID, where
    // addFilter returns one of its own.
    BoundObject filter(zv::filtering::kFilterClass, "");
    for (const char* name : {"ActionID", "Note", "Postoffice", "Mailbox"}) filter.setText(name, "");
    filter.setText("FilterEntryID", filterEntryID);
    filter.setText("CriteriaID", criteriaID);
    filter.setText("Description", filterEntryID);
    filter.setNumber("Status", 1);
    filter.setNumber("Order", 0);
    ASSERT_EQ(filter.call("AddFilter"), 1);
    addStandardCriteria(criteriaID, {});
    // The filter's ActionID is empty, yet its action must be listed: actions are looked up by the
    // identifier derived from the FilterEntryID, the same one that finds the criteria.
    addTask(criteriaID, "T1", "DELETE", "", "Delete Message", 1);
    Json reply = open(filterEntryID);
    EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(0).substr(0, ruleKey(criteriaID, 1).size()), ruleKey(criteriaID, 1))
        << filterEntryID;
    EXPECT_EQ(checkedRows(reply, "lvwActions"), V{taskKey(criteriaID, "T1") + "|Delete Message|x"}) << filterEntryID;
    close();
  }
}

// SetUp leaves both switches missing, so the first dialog shows the notice. It goes away once
// Enabled and Status are both 1.
TEST_F(FilterManage, TheNoticeShowsWhileFilteringIsOff) {
  const std::string id = systemFilter();
  EXPECT_TRUE(visibleOf(open(id), "", "Label3"));
  close();
  zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFiltersKey, "Enabled", 1);
  zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFilterStatusKey, "Status", 1);
  EXPECT_FALSE(visibleOf(open(id), "", "Label3"));
  close();
}

// Follows a tick into the store and back into the row's text, then does the same for a cleared box
// and for a write that fails.
TEST_F(FilterManage, ACheckBoxStoresTheStatusAndTheTextFollows) {
  const std::string id = systemFilter({1});
  const std::string crt = crtOf(id);
  open(id);
  // Rule 1 is named again although it is already on, because the array is the full set of ticked
  // rows. The change it makes is rule 2.
  Json reply = set("lvwCriteria", "[" + quoted(ruleKey(crt, 1)) + "," + quoted(ruleKey(crt, 2)) + "]");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(1),
            ruleKey(crt, 2) + "|Enabled|" + zv::filtering::kStandardCriteria[1].description + "|x");
  // Read back from the store and not from the reply: the status has changed, while values,
  // description and frequency must come through the update untouched.
  auto criteria = criteriaOf(crt, "", "");
  EXPECT_EQ(criteria[1].status, 1);
  EXPECT_EQ(criteria[1].values, "cheap,offer");
  EXPECT_EQ(criteria[1].description, zv::filtering::kStandardCriteria[1].description);
  EXPECT_EQ(criteria[1].frequency, 1);
  // Naming rule 2 alone clears rule 1, so this request tests the way back to Disabled.
  reply = set("lvwCriteria", "[" + quoted(ruleKey(crt, 2)) + "]");
  EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(0).substr(ruleKey(crt, 1).size(), 10), "|Disabled|");
  criteria = criteriaOf(crt, "", "");
  EXPECT_EQ(criteria[0].status, 0);
  EXPECT_EQ(criteria[1].status, 1);
  // The dialog's own changes ask for no reload.
  EXPECT_EQ(reloadFlag(), "");

  // The criteria gone meanwhile: nothing stored, the text kept.
  std::filesystem::remove_all(treetest::store().config + "/FILTERS/CRITERIA");
  // Ticks rule 3 when its record no longer exists. The update fails with a message, the row must
  // keep the text Disabled, and no new criteria may be created in its place.
  reply = set("lvwCriteria", "[" + quoted(ruleKey(crt, 2)) + "," + quoted(ruleKey(crt, 3)) + "]", R"(["ok"])");
  EXPECT_EQ(messages(reply), V{"Unable to update Criteria|error|Error"});
  EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(2).substr(ruleKey(crt, 3).size(), 10), "|Disabled|");
  EXPECT_TRUE(criteriaOf(crt, "", "").empty());
  close();
}

// Rule 11 is missing from the table because the dialog does not list it, and 21 to 23 follow
// separately because they have no editor.
TEST_F(FilterManage, EachRuleOpensItsEditor) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  const std::pair<int, const char*> editors[] = {
      {1, "frmCriteriaWordList"},   {2, "frmCriteriaWordList"},        {3, "frmCriteriaWordList"},
      {4, "frmCriteriaWordList"},   {5, "frmCriteriaWordList"},        {6, "frmCriteriaImportance"},
      {7, "frmCriteriaWordList"},   {8, "frmCriteriaSizeLimit"},       {9, "frmCriteriaAttachment"},
      {10, "frmCriteriaItem"},      {12, "frmCriteriaWordList"},       {13, "frmCriteriaSpamProbability"},
      {14, "frmCriteriaSPFMatch"},  {15, "frmCriteriaContainsVirus"},  {16, "frmCriteriaAllMessages"},
      {17, "frmCriteriaSenderAuthenticated"}, {18, "frmCriteriaIPMatch"}, {19, "frmCriteriaForPostoffice"},
      {20, "frmCriteriaFromConnector"}};
  open(id);
  for (const auto& [rule, editor] : editors) {
    Json reply = activate("lvwCriteria", ruleKey(crt, rule), R"([{"press":"cmdCancel"}])");
    EXPECT_EQ(shown(reply), V{std::string("form:") + editor}) << rule;
    // The importance editor keeps its own title.
    if (rule != 6) {
      // Prompt 0 is the dialog itself and prompt 1 the editor opened on it. The editor's title is
      // built from the rule's description.
      EXPECT_EQ(text(&at(reply, "prompts.1.form.title")),
                std::string("Criteria Properties - ") + zv::filtering::kStandardCriteria[rule - 1].description);
    }
    // Rule 11 has no row, so the rows behind it move up by one: rule 10 is row 9, and rule 12 is
    // row 10. The 10 characters compared are exactly "|Disabled|".
    EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(rule < 11 ? rule - 1 : rule - 2).substr(ruleKey(crt, rule).size(), 10),
              "|Disabled|");
  }
  for (int rule : {21, 22, 23}) {
    Json reply = activate("lvwCriteria", ruleKey(crt, rule), R"(["ok"])");
    EXPECT_EQ(messages(reply), V{"This criteria has no editable options.|information|Warning"}) << rule;
  }
  // Nineteen cancelled editors and three messages must not have asked for a reload; the OK that
  // follows does.
  EXPECT_EQ(reloadFlag(), "");
  // OK with the box ticked shows Enabled and ticks the row; cleared, Disabled.
  Json reply = activate("lvwCriteria", ruleKey(crt, 16), R"([{"set":{"chkStatus":"1"},"press":"cmdOK"}])");
  // Rule 16 is row 14 of the list but record 15 of the store, which does contain rule 11.
  EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(14),
            ruleKey(crt, 16) + "|Enabled|" + zv::filtering::kStandardCriteria[15].description + "|x");
  EXPECT_EQ(criteriaOf(crt, "", "")[15].status, 1);
  // OK in a criterion editor requests the reload, in contrast to a box ticked in the list, which
  // stores the status without one.
  EXPECT_EQ(reloadFlag(), "1");
  reply = activate("lvwCriteria", ruleKey(crt, 16), R"([{"set":{"chkStatus":"0"},"press":"cmdOK"}])");
  EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(14),
            ruleKey(crt, 16) + "|Disabled|" + zv::filtering::kStandardCriteria[15].description + "|-");
  close();
}

TEST_F(FilterManage, TheScriptOptionSwitchesTheListAndTheEditButton) {
  // 7 instead of 1 shows that a number other than zero switches scripting on.
  zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Scripting Status", 7);
  const std::string id = systemFilter();
  open(id);
  // An option button is chosen by sending its own caption as the value; the other option then
  // reads as empty.
  Json reply = set("optAdvancedScripting", quoted("Use a criteria script"));
  EXPECT_EQ(treetest::valueOf(reply, "", "optAdvancedScripting"), "Use a criteria script");
  EXPECT_EQ(treetest::valueOf(reply, "", "optStandardCriteria"), "");
  EXPECT_TRUE(enabledOf(reply, "", "cmdAdvancedScripting"));
  EXPECT_FALSE(enabledOf(reply, "", "lvwCriteria"));
  // The list cannot be ticked meanwhile.
  reply = set("lvwCriteria", "[" + quoted(ruleKey(crtOf(id), 1)) + "]");
  // The request itself is refused because the list is disabled in script mode, so no status can
  // change behind the chosen option.
  EXPECT_FALSE(ok(reply));
  reply = set("optStandardCriteria", quoted("Use standard criteria"));
  EXPECT_EQ(treetest::valueOf(reply, "", "optAdvancedScripting"), "");
  EXPECT_FALSE(enabledOf(reply, "", "cmdAdvancedScripting"));
  EXPECT_TRUE(enabledOf(reply, "", "lvwCriteria"));
  close();
  // Choosing a mode writes nothing of the filter.
  EXPECT_EQ(criteriaOf(crtOf(id), "", "")[0].status, 0);
  EXPECT_EQ(listed(), V{"Junk:1"});
}

// A script is active or inactive by the path it lies at, and Close moves it according to the
// chosen option. The test goes through four endings: script chosen, standard chosen, window closed
// by its box, and options hidden.
TEST_F(FilterManage, CloseActivatesOrDeactivatesTheScriptAndEditScriptOpensTheEditor) {
  zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Scripting Status", 1);
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  // ScriptPath takes the state as a number: 1 gives the path of the active script, 2 that of the
  // inactive one.
  const std::string active = zv::filtering::FilterScript::ScriptPath(crt, 1);
  const std::string inactive = zv::filtering::FilterScript::ScriptPath(crt, 2);
  ASSERT_FALSE(active.empty());
  std::filesystem::create_directories(std::filesystem::path(active).parent_path());
  ASSERT_TRUE(zv::filtering::FilterScript::WriteScript(crt, "Result = True"));
  // A script written when none exists starts as inactive, so editing alone does not put it to use.
  ASSERT_TRUE(std::filesystem::exists(inactive));
  // An inactive script opens in standard mode; choosing the script and
  // closing makes it the active one.
  Json reply = open(id);
  EXPECT_EQ(treetest::valueOf(reply, "", "optAdvancedScripting"), "");
  set("optAdvancedScripting", quoted("Use a criteria script"));
  reply = press("cmdAdvancedScripting");
  EXPECT_EQ(text(&at(reply, "pending.form.title")), "Advanced Criteria Script Editor") << zv::writeJson(reply);
  // This cancels the script editor, the prompt on top; the dialog below stays open with script
  // mode chosen, and the close that follows does the activation.
  answer(quoted("cancel"));
  close();
  EXPECT_TRUE(std::filesystem::exists(active));
  EXPECT_FALSE(std::filesystem::exists(inactive));
  // Reopened in script mode; standard criteria at Close put it aside again.
  reply = open(id);
  EXPECT_EQ(treetest::valueOf(reply, "", "optAdvancedScripting"), "Use a criteria script");
  set("optStandardCriteria", quoted("Use standard criteria"));
  close();
  EXPECT_FALSE(std::filesystem::exists(active));
  EXPECT_TRUE(std::filesystem::exists(inactive));
  // The window's close box leaves the files as they are.
  open(id);
  set("optAdvancedScripting", quoted("Use a criteria script"));
  // No editor is open here, so the answer reaches the dialog itself and works as its close box.
  // The script mode chosen just before is dropped.
  answer(quoted("cancel"));
  EXPECT_FALSE(std::filesystem::exists(active));
  // With scripting switched off the options are not shown, and Close
  // leaves an active script active.
  zv::filtering::FilterScript::ActivateScript(crt, true);
  ASSERT_TRUE(std::filesystem::exists(active));
  // Set after the script was activated, so the dialog opens with an active script and no visible
  // options. Close must not take the hidden options for a choice of standard criteria.
  zv::reg::setDword(Hive::LocalMachine, zv::filtering::kMTAFilterKey, "Scripting Status", 0);
  open(id);
  close();
  EXPECT_TRUE(std::filesystem::exists(active));
  EXPECT_FALSE(std::filesystem::exists(inactive));
}

// ---- Actions.

TEST_F(FilterManage, ActionsShowTheirNamesAndStates) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  Json reply = open(id);
  EXPECT_TRUE(checkedRows(reply, "lvwActions").empty());
  // Without a row there is nothing to delete or move, so just Add is usable.
  for (const char* button : {"cmdDelete", "cmdUp", "cmdDown"}) EXPECT_FALSE(enabledOf(reply, "", button)) << button;
  EXPECT_TRUE(enabledOf(reply, "", "cmdAdd"));
  close();

  addTask(crt, "A1", "NOTIFY_RECIPIENTS", "", "Your message was held", 1);
  addTask(crt, "A2", "DELETE", "", "Delete Message", 0);
  addTask(crt, "A3", "NOTIFY_SENDER", "", "Sent back", 0);
  addTask(crt, "A4", "NOTIFY_ADDRESS", "<REFERENCE><ADDRESS>a@b.c</ADDRESS></REFERENCE>", "Look", 1);
  addTask(crt, "A5", "ADD_HEADER", "X-A|1", "Add a header to a message", 1);
  reply = open(id);
  // The three notify kinds show a fixed name because their description holds the text of the
  // notice: A1 is listed as Notify Recipient and not as "Your message was held". The other two
  // kinds show their description.
  EXPECT_EQ(checkedRows(reply, "lvwActions"),
            (V{taskKey(crt, "A1") + "|Notify Recipient|x", taskKey(crt, "A2") + "|Delete Message|-",
               taskKey(crt, "A3") + "|Notify Sender|-", taskKey(crt, "A4") + "|Notify Address|x",
               taskKey(crt, "A5") + "|Add a header to a message|x"}));
  // The buttons follow a click: first, middle, last.
  struct Click {
    const char* task;
    bool up, down;
  } clicks[] = {{"A1", false, true}, {"A3", true, true}, {"A5", true, false}};
  // Up is off on the first row, down on the last, and both are on between them; Delete needs a
  // selection alone.
  for (const Click& c : clicks) {
    reply = set("lvwActions", quoted(taskKey(crt, c.task)));
    EXPECT_EQ(enabledOf(reply, "", "cmdUp"), c.up) << c.task;
    EXPECT_EQ(enabledOf(reply, "", "cmdDown"), c.down) << c.task;
    EXPECT_TRUE(enabledOf(reply, "", "cmdDelete")) << c.task;
  }
  // A box stores the status at once, and a move writes it back unchanged.
  reply = set("lvwActions", "[" + quoted(taskKey(crt, "A4")) + "," + quoted(taskKey(crt, "A5")) + "]");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  // The request named A4 and A5 as ticked, so A1 went from 1 to 0. Its other fields must be as
  // they were added.
  EXPECT_EQ(tasksOf(crt).at(0), "A1|NOTIFY_RECIPIENTS||Your message was held|0");
  EXPECT_EQ(tasksOf(crt).at(1), "A2|DELETE||Delete Message|0");
  set("lvwActions", quoted(taskKey(crt, "A2")));
  press("cmdUp");
  // A move rewrites the stored actions. Both statuses must still be 0 afterwards, including that
  // of A1, which was changed in this same dialog and not when it was opened.
  EXPECT_EQ(tasksOf(crt).at(0), "A2|DELETE||Delete Message|0");
  EXPECT_EQ(tasksOf(crt).at(1), "A1|NOTIFY_RECIPIENTS||Your message was held|0");
  EXPECT_EQ(reloadFlag(), "");
  close();
}

TEST_F(FilterManage, SelectActionOffersTheKindsOfTheScope) {
  // The captions offered and, at the same index, the editors they open. The two lists of a scope
  // have to be kept in step when a kind is added.
  const V server = {"Copy to BadMail",     "Copy to Quarantine", "Delete Message",         "Notify Sender",
                    "Notify Recipient",    "Notify Address",     "Forward to Address",     "Execute Application",
                    "Add Message Header",  "Mark as spam",       "Stop Processing Filters", "Add Subject Prefix"};
  const V editorsForServer = {"frmTaskBadMail",      "FrmTaskQuarantine",    "frmTaskDeleteMessage",
                              "frmTaskNotifySender", "frmTaskNotifyRecipients", "frmTaskNotifyAddress",
                              "frmForward",          "frmTaskExecuteApp",    "frmTaskAddHeader",
                              "frmTaskMarkasSpam",   "frmTaskGeneric",       "frmTaskAddPrefix"};
  // A mailbox gets five kinds, mostly about folders, in place of the twelve that the server and a
  // postoffice share.
  const V mailbox = {"Delete Message", "Move message to folder...", "Copy message to folder...",
                     "Move message to Junk E-Mail folder", "Move message to Quarantine folder"};
  const V editorsForMailbox = {"frmTaskDeleteMessage", "frmTaskGenericFolder", "frmTaskGenericFolder",
                               "frmTaskGeneric", "frmTaskGeneric"};
  struct Scope {
    const char* postoffice;
    const char* mailbox;
    // References to the lists above, which live until the test ends, so the server lists can serve
    // two scopes without a copy.
    const V& captions;
    const V& editors;
  } scopes[] = {{"", "", server, editorsForServer},
                {"company", "", server, editorsForServer},
                {"company", "anna", mailbox, editorsForMailbox}};
  for (const Scope& scope : scopes) {
    SCOPED_TRACE(std::string(scope.postoffice) + "/" + scope.mailbox);
    const std::string id = addFilter("F", 1, scope.postoffice, scope.mailbox);
    addStandardCriteria(crtOf(id), {}, scope.postoffice, scope.mailbox);
    *scope.postoffice ? openFromPage(id, scope.mailbox) : open(id);
    Json reply = press("cmdAdd");
    ASSERT_EQ(shown(reply), V{"form:frmActionSelect"});
    EXPECT_EQ(text(&at(reply, "pending.form.title")), "Select Action");
    EXPECT_EQ(treetest::itemsOf(reply, "", "lstActions"), scope.captions);
    // The first kind is selected from the start, which is why OK without a choice opens its
    // editor.
    EXPECT_EQ(treetest::valueOf(reply, "", "lstActions"), scope.captions[0]);
    // OK untouched: the first kind's editor.
    reply = answer(R"({"press":"cmdOK"})");
    EXPECT_EQ(shown(reply), (V{"form:frmActionSelect", "form:" + scope.editors[0]}));
    answer(R"({"press":"cmdCancel"})");
    // Each kind is tried in one request with two answers, one for "Select Action" and one that
    // cancels the editor it leads to. shown() then lists both forms in order.
    for (size_t i = 0; i < scope.captions.size(); ++i) {
      reply = press("cmdAdd", R"([{"set":{"lstActions":)" + quoted(scope.captions[i]) +
                                  R"(},"press":"cmdOK"},{"press":"cmdCancel"}])");
      EXPECT_EQ(shown(reply), (V{"form:frmActionSelect", "form:" + scope.editors[i]})) << scope.captions[i];
    }
    // Cancel and Esc of "Select Action" add nothing.
    EXPECT_EQ(shown(press("cmdAdd", R"([{"press":"cmdCancel"}])")), V{"form:frmActionSelect"});
    EXPECT_EQ(shown(press("cmdAdd", R"(["cancel"])")), V{"form:frmActionSelect"});
    // Choosing a kind stores nothing by itself; an action comes into being with the OK of its
    // editor.
    EXPECT_TRUE(tasksOf(crtOf(id), scope.postoffice, scope.mailbox).empty());
    close();
  }
}

TEST_F(FilterManage, NewActionsAreStoredAndListed) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  open(id);
  // Builds the two answers of an add: the kind by its caption, then the answer given for the
  // editor that opens.
  auto add = [&](const char* caption, const std::string& editorAnswer) {
    return press("cmdAdd", R"([{"set":{"lstActions":")" + std::string(caption) + R"("},"press":"cmdOK"},)" +
                               editorAnswer + "]");
  };
  add("Delete Message", R"({"press":"cmdOK"})");
  add("Stop Processing Filters", R"({"set":{"chkStatus":"0"},"press":"cmdOK"})");
  Json reply = add("Mark as spam", R"({"press":"cmdOK"})");
  const V stored = tasksOf(crt);
  ASSERT_EQ(stored.size(), 3u);
  // Cuts off the leading field, as the identifier of a new action is made by the program and
  // cannot be known to the test.
  auto tail = [](const std::string& line) { return line.substr(line.find('|')); };
  EXPECT_EQ(tail(stored[0]), "|DELETE||Delete Message|1");
  EXPECT_EQ(tail(stored[1]), "|STOP_PROCESSING||Stop processing filters|0");
  // "Mark as spam" has no type of its own. It is stored as ADD_HEADER with a fixed header and a
  // description that sets it apart from a header the user defines.
  EXPECT_EQ(tail(stored[2]), "|ADD_HEADER|X-ZV-Content|Deliver-To=Junk|Mark message as spam|1");
  const V rows = checkedRows(reply, "lvwActions");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(tail(rows[2]), "|Mark message as spam|x");
  // The action editors ask for the reload.
  EXPECT_EQ(reloadFlag(), "1");
  close();
}

// S1 and H1 have the same type, ADD_HEADER, and still need different editors, so the type is not
// enough to choose one. REMOVE_ATTACHMENT is listed but has no editor.
TEST_F(FilterManage, ADoubleClickOpensTheEditorOfTheStoredKind) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  addTask(crt, "S1", "ADD_HEADER", "X-ZV-Content|Deliver-To=Junk", "Mark message as spam", 1);
  addTask(crt, "H1", "ADD_HEADER", "X-Seen|yes", "Add a header to a message", 1);
  addTask(crt, "J1", "JUNK", "", "Move Message to Junk E-Mail Folder", 1);
  addTask(crt, "R1", "REMOVE_ATTACHMENT", "", "Remove attachments", 1);
  addTask(crt, "N1", "NOTIFY_SENDER", "", "Returned", 1);
  open(id);
  const std::pair<const char*, const char*> cases[] = {
      {"S1", "frmTaskMarkasSpam"}, {"H1", "frmTaskAddHeader"}, {"J1", "frmTaskGeneric"}, {"N1", "frmTaskNotifySender"}};
  for (const auto& [task, editor] : cases) {
    Json reply = activate("lvwActions", taskKey(crt, task), R"([{"press":"cmdCancel"}])");
    EXPECT_EQ(shown(reply), V{std::string("form:") + editor}) << task;
  }
  // No editor: nothing shown; the row stays selected.
  Json reply = activate("lvwActions", taskKey(crt, "R1"));
  EXPECT_TRUE(shown(reply).empty()) << zv::writeJson(reply);
  // R1 was added fourth, so it is row 3. The row stays selected although the double click opened
  // nothing.
  EXPECT_TRUE(treetest::findControl(reply, "", "lvwActions")->member("rows")->items.at(3).member("selected"));
  // Mark as spam edited keeps its kind; the list shows the new state.
  reply = activate("lvwActions", taskKey(crt, "S1"), R"([{"set":{"chkStatus":"0"},"press":"cmdOK"}])");
  // The edit changes the status in place: the task keeps its identifier, its type and its first
  // position, and the count below shows that no second record was added.
  EXPECT_EQ(tasksOf(crt).at(0), "S1|ADD_HEADER|X-ZV-Content|Deliver-To=Junk|Mark message as spam|0");
  EXPECT_EQ(checkedRows(reply, "lvwActions").at(0), taskKey(crt, "S1") + "|Mark message as spam|-");
  EXPECT_EQ(tasksOf(crt).size(), 5u);
  close();
}

// Answers no, then yes, to the same question, and empties the list down to its last action.
TEST_F(FilterManage, DeleteAsksFirst) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  addTask(crt, "A", "DELETE", "", "Delete Message", 1);
  addTask(crt, "B", "JUNK", "", "Move Message to Junk E-Mail Folder", 1);
  open(id);
  set("lvwActions", quoted(taskKey(crt, "B")));
  Json reply = press("cmdDelete", R"(["no"])");
  EXPECT_EQ(messages(reply), V{"Are you sure you wish to delete this action?|warning|Delete Action"});
  EXPECT_EQ(tasksOf(crt).size(), 2u);
  reply = press("cmdDelete", R"(["yes"])");
  EXPECT_EQ(tasksOf(crt), V{"A|DELETE||Delete Message|1"});
  EXPECT_EQ(checkedRows(reply, "lvwActions"), V{taskKey(crt, "A") + "|Delete Message|x"});
  // No row is selected by the test before this press, so it works only because the remaining row
  // becomes selected after a deletion.
  press("cmdDelete", R"(["yes"])");
  // Opening "Select Action" and cancelling it must leave the emptied list as it is, with the three
  // buttons off.
  reply = press("cmdAdd", R"([{"press":"cmdCancel"}])");
  EXPECT_TRUE(tasksOf(crt).empty());
  EXPECT_TRUE(checkedRows(reply, "lvwActions").empty());
  for (const char* button : {"cmdDelete", "cmdUp", "cmdDown"}) EXPECT_FALSE(enabledOf(reply, "", button)) << button;
  EXPECT_EQ(reloadFlag(), "");
  close();
}

// The three actions carry values with separators, brackets and a path, and one is disabled, so a
// move that dropped or altered a field would show. A B C becomes B A C, then B C A.
TEST_F(FilterManage, MovesKeepEveryActionAsStored) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  addTask(crt, "A", "FORWARD_TO_ADDRESS", "[SMTP:x@y.z]", "Forward message to specified recipient.", 1);
  addTask(crt, "B", "ADD_HEADER", "X-B|2", "Add a header to a message", 0);
  addTask(crt, "C", "EXECUTE_APPLICATION", "/bin/app|[ID]", "Execute an application", 1);
  const std::string a = "A|FORWARD_TO_ADDRESS|[SMTP:x@y.z]|Forward message to specified recipient.|1";
  const std::string b = "B|ADD_HEADER|X-B|2|Add a header to a message|0";
  const std::string c = "C|EXECUTE_APPLICATION|/bin/app|[ID]|Execute an application|1";
  open(id);
  set("lvwActions", quoted(taskKey(crt, "B")));
  Json reply = press("cmdUp");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(tasksOf(crt), (V{b, a, c}));
  EXPECT_EQ(checkedRows(reply, "lvwActions").at(0), taskKey(crt, "B") + "|Add a header to a message|-");
  // The selection moves along with B to the top, and the buttons are set for its new position: up
  // off, down on.
  EXPECT_TRUE(treetest::findControl(reply, "", "lvwActions")->member("rows")->items.at(0).member("selected"));
  EXPECT_FALSE(enabledOf(reply, "", "cmdUp"));
  EXPECT_TRUE(enabledOf(reply, "", "cmdDown"));
  // At the ends nothing moves.
  press("cmdUp");
  set("lvwActions", quoted(taskKey(crt, "C")));
  press("cmdDown");
  // Unchanged after an up on the first row and a down on the last one; neither raises a message or
  // wraps around.
  EXPECT_EQ(tasksOf(crt), (V{b, a, c}));
  reply = press("cmdUp");
  EXPECT_EQ(tasksOf(crt), (V{b, c, a}));
  EXPECT_TRUE(enabledOf(reply, "", "cmdUp"));
  EXPECT_TRUE(enabledOf(reply, "", "cmdDown"));
  close();
  reply = open(id);
  // The reopened dialog lists what the store holds, so this confirms the order was saved and not
  // just shown.
  EXPECT_EQ(checkedRows(reply, "lvwActions"),
            (V{taskKey(crt, "B") + "|Add a header to a message|-", taskKey(crt, "C") + "|Execute an application|x",
               taskKey(crt, "A") + "|Forward message to specified recipient.|x"}));
  close();
  EXPECT_EQ(reloadFlag(), "");
}

TEST_F(FilterManage, AFailedAddDuringAMoveStoresThePreviousOrderBack) {
  const std::string id = systemFilter();
  const std::string crt = crtOf(id);
  // The store refuses an action that equals one stored in every field it
  // sets: this one, without values, cannot follow its twin with values.
  addTask(crt, "T", "ADD_HEADER", "", "Twin", 1);
  // Same identifier, type and description as its twin, but with values. In the order given it can
  // be added as second, while the reverse order cannot be stored.
  addTask(crt, "T", "ADD_HEADER", "X-T|1", "Twin", 1);
  addTask(crt, "U", "DELETE", "", "Delete Message", 1);
  const V before = tasksOf(crt);
  ASSERT_EQ(before.size(), 3u);
  open(id);
  // No row is selected by the test, so the first one moves down: the twin with values is written
  // first, and the one without is then refused. The move has to put the earlier order back, U
  // included.
  Json reply = press("cmdDown", R"(["ok"])");
  EXPECT_EQ(messages(reply),
            V{"Error moving items:Unable to store the action 'Twin'. The previous order was stored back.|error|Error"});
  EXPECT_EQ(tasksOf(crt), before);
  const V rows = checkedRows(reply, "lvwActions");
  ASSERT_EQ(rows.size(), 3u);
  // U comes after the twins and was not part of the swap; it is checked because a move broken off
  // midway could have lost the actions behind it.
  EXPECT_EQ(rows[2], taskKey(crt, "U") + "|Delete Message|x");
  close();
}

// ---- zelvane-admin script.

Json parsed(const std::string& line) {
  // EXPECT is used because ASSERT needs a void function. A line that is no JSON fails the test
  // here and goes on as an empty Json.
  auto reply = zv::parseJson(line);
  EXPECT_TRUE(reply) << line;
  return reply ? *reply : Json();
}

// Uses no fixture, so it prepares the store and the flag itself, and it does so before the program
// is started. Requests and replies are single lines of JSON text, as a script would send them.
TEST(FilterManageScript, ACriterionAndAnActionSetUpThroughTheScript) {
  treetest::freshStore();
  clearReloadFlag();
  const std::string id = addFilter("Scripted", 1);
  const std::string crt = crtOf(id);
  addStandardCriteria(crt, {});
  const std::string node = treetest::machinePath({"Filters"});
  consoletest::ScriptProgram program;
  program.request(R"({"do":"select","path":)" + node + "}");
  Json reply = parsed(program.request(R"({"do":"click","path":)" + node + R"(,"rows":["FILTER-)" + id +
                                      R"("],"item":"mnuManage"})"));
  const std::string form = pendingForm(reply);
  ASSERT_FALSE(form.empty()) << zv::writeJson(reply);
  // The size limit of rule 8 is set and its box ticked in a single request, as the answer for the
  // editor travels with the double click that opens it.
  reply = parsed(program.request(R"({"do":"activate","form":)" + form + R"(,"control":"lvwCriteria","rows":[)" +
                                 quoted(ruleKey(crt, 8)) +
                                 R"(],"answers":[{"set":{"chkStatus":"1","txtSize":"2048"},"press":"cmdOK"}]})"));
  // Rule 8 comes before the unlisted rule 11, so it is row 7. The 9 characters compared are
  // exactly "|Enabled|".
  EXPECT_EQ(checkedRows(reply, "lvwCriteria").at(7).substr(ruleKey(crt, 8).size(), 9), "|Enabled|");
  reply = parsed(program.request(R"({"do":"press","form":)" + form +
                                 R"(,"control":"cmdAdd","answers":[{"set":{"lstActions":"Delete Message"},"press":"cmdOK"},{"press":"cmdOK"}]})"));
  EXPECT_EQ(checkedRows(reply, "lvwActions").size(), 1u);
  reply = parsed(program.request(R"({"do":"press","form":)" + form + R"(,"control":"cmdClose"})"));
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  // The program has to end with code 0 before the store is read, so the checks below see what it
  // left behind and not its replies.
  EXPECT_EQ(program.finish(), 0);
  const auto criteria = criteriaOf(crt, "", "");
  EXPECT_EQ(criteria[7].status, 1);
  EXPECT_EQ(criteria[7].values, "2048");
  const V stored = tasksOf(crt);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].substr(stored[0].find('|')), "|DELETE||Delete Message|1");
  EXPECT_EQ(reloadFlag(), "1");
}

}  // namespace
}  // namespace filteringtest
