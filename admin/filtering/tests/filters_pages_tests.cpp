// The "Filters" pages of a postoffice's and a mailbox's sheet through the
// request protocol: the scope's own filters, the switch read with blanks
// around its value and stored "1" or "0" on Apply, the button states for
// empty, single and several rows, add, delete, enable, disable and moves,
// and never a reload request.
#include <gtest/gtest.h>

#include "admin/console/bound_object.h"
#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/tests/filtering_test_support.h"

namespace filteringtest {
namespace {

using treetest::at;
using treetest::enabledOf;
using treetest::ok;
using treetest::SheetDriver;
using treetest::text;
using zv::Json;
using V = std::vector<std::string>;

// One owner of filters that the page tests run against. An empty mailbox marks the postoffice
// scope, and the helpers and tests branch on that; optionScope and valueName locate the option
// behind the page's switch.
struct Scope {
  const char* name;
  std::string postoffice, mailbox;
  int optionScope;
  const char* valueName;
  // Gives "company" for the postoffice and "company/anna" for the mailbox.
  std::string query() const { return mailbox.empty() ? postoffice : postoffice + "/" + mailbox; }
};

// The names also become the endings of the test names, so they have to be unique and made of
// letters, digits or underscores.
const Scope kScopes[] = {{"postoffice", "company", "", 1, "Postoffice-PostofficeRulesStatus"},
                         {"mailbox", "company", "anna", 2, "MailBox-MailboxRulesStatus"}};

// Found by gtest through the namespace of Scope, so it must stay in the same one; failures then
// show the scope's name instead of its raw bytes.
void PrintTo(const Scope& scope, std::ostream* out) { *out << scope.name; }

// Only fills in which option is meant. Nothing is read or written until the caller calls GetOption
// or SetOption on the result.
zv::console::BoundObject option(const Scope& scope) {
  zv::console::BoundObject object = zv::console::boundOption("");
  object.set("Scope", zv::automation::Variant::integer(static_cast<int16_t>(scope.optionScope)));
  object.setText("Query", scope.query());
  object.setText("ValueName", scope.valueName);
  return object;
}

// Stores the text exactly as given, blanks included, without going through the page, so a test can
// set up values the page itself would not write.
void storeSwitch(const Scope& scope, const std::string& value) {
  auto object = option(scope);
  object.setText("Value", value);
  EXPECT_NE(object.call("SetOption"), 0);
}

// Value is emptied before the call, so the text returned comes from GetOption and not from the
// object's earlier state.
std::string storedSwitch(const Scope& scope) {
  auto object = option(scope);
  object.setText("Value", "");
  object.call("GetOption");
  return object.text("Value");
}

class FiltersPages : public ::testing::TestWithParam<Scope> {
 protected:
  void SetUp() override {
    treetest::freshStore();
    // The second mailbox, bert, is there to own a filter that neither page may show.
    treetest::Builder().postoffice("company").mailbox("company", "anna").mailbox("company", "bert");
    clearReloadFlag();
  }
  const Scope& scope() const { return GetParam(); }
  // Opens the properties sheet of the scope and turns to its "Filters" page. A postoffice is
  // opened from its own node, a mailbox as a row of the Mailboxes list. The page's first reply
  // goes to shown if the caller passes a pointer. The sheet returned works on the fixture's
  // console and must not outlive it.
  SheetDriver open(Json* shown = nullptr) {
    Json opened;
    if (scope().mailbox.empty()) {
      opened = console_(R"({"do":"verb","verb":"properties","path":)" +
                        treetest::machinePath({"Post Offices", "company"}) + treetest::kOkAnswers + "}");
    } else {
      const std::string mailboxes = treetest::machinePath({"Post Offices", "company", "Mailboxes"});
      // The list is selected before one of its rows is named in the next request.
      console_(R"({"do":"select","path":)" + mailboxes + "}");
      opened = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":[")" +
                        scope().mailbox + R"("])" + treetest::kOkAnswers + "}");
    }
    EXPECT_TRUE(ok(opened)) << zv::writeJson(opened);
    SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
    Json page = sheet.show("Filters");
    EXPECT_TRUE(ok(page)) << zv::writeJson(page);
    // Showing the page must not raise a message box; one would also be left unanswered in front of
    // the test's next step.
    EXPECT_TRUE(messages(page).empty()) << zv::writeJson(page);
    if (shown) *shown = page;
    return sheet;
  }
  // Writes to the store and not to an open sheet, so the tests add their filters before they open
  // one.
  std::string add(const std::string& name, int status = 1) {
    return addFilter(name, status, scope().postoffice, scope().mailbox);
  }
  V mine() { return listed(scope().postoffice, scope().mailbox); }
  // Collects only the buttons that are enabled, in the order of this array, so the expected lists
  // must be written in that same order.
  static V states(const Json& reply) {
    V out;
    for (const char* button : {"cmdAdd", "cmdEdit", "cmdDelete", "cmdEnable", "cmdDisable", "cmdUp", "cmdDown"})
      if (enabledOf(reply, "Filters", button)) out.push_back(button);
    return out;
  }
  V rows(const Json& reply) { return rowsOf(reply, "Filters", "lvwFilters"); }
  // Choosing a row is sent as setting the list's value to the row's key, which here is the bare
  // filter id without a prefix.
  Json click(SheetDriver& sheet, const std::string& key) {
    return sheet.set("Filters", "lvwFilters", treetest::quoted(key));
  }

  treetest::Console console_;
};

TEST_P(FiltersPages, TheScopesOwnFiltersAndTheCaptions) {
  const std::string a = add("A", 1), b = add("B", 0);
  // A filter without a name is still listed, with an empty cell between the bars: "<id>||Enabled".
  add("", 1);
  addFilter("System", 1);
  addFilter("Other mailbox", 1, "company", "bert");
  // The other one of the two scopes.
  if (scope().mailbox.empty()) addFilter("Anna's", 1, "company", "anna");
  else addFilter("Postoffice's", 1, "company");
  Json reply;
  SheetDriver sheet = open(&reply);
  V expected = {a + "|A|Enabled", b + "|B|Disabled"};
  // The id of the nameless filter was not kept when it was added, so it is read back from the
  // third place.
  expected.push_back(listedIds(scope().postoffice, scope().mailbox).at(2) + "||Enabled");
  EXPECT_EQ(rows(reply), expected);
  const bool mailbox = !scope().mailbox.empty();
  EXPECT_EQ(treetest::labelOf(reply, "Filters", "chkEnabled"),
            mailbox ? "Enable filters for this mailbox" : "Enable filters for this postoffice");
  EXPECT_EQ(treetest::labelOf(reply, "Filters", "Label1"),
            mailbox ? "Filters configured for mailbox. Double click filter to edit."
                    : "Filters configured for postoffice. Double click filter to edit.");
  // Three rows and none chosen yet: Edit and the two moves are off, while Delete, Enable and
  // Disable are already on.
  EXPECT_EQ(states(reply), (V{"cmdAdd", "cmdDelete", "cmdEnable", "cmdDisable"}));
  sheet.cancel();
}

TEST_P(FiltersPages, TheSwitchAsStoredAndAsApplied) {
  // Blanks around the value are dropped and the rest must be exactly "1": " 1 " is on, "11" and
  // "yes" are off.
  const std::pair<const char*, bool> stored[] = {{" 1 ", true}, {"1", true}, {"0", false}, {"yes", false},
                                                 {"", false},   {"11", false}};
  for (const auto& [value, on] : stored) {
    // Stored before the sheet is opened, so that the page meets the value when it is first shown.
    storeSwitch(scope(), value);
    Json reply;
    SheetDriver sheet = open(&reply);
    EXPECT_EQ(treetest::valueOf(reply, "Filters", "chkEnabled"), on ? "1" : "0") << "'" << value << "'";
    // Reading an odd value such as " 1 " does not count as a change, so Apply would have nothing
    // to store for this page.
    EXPECT_TRUE(treetest::changedPages(reply).empty());
    sheet.cancel();
  }
  // No option at all: off. Toggled on and applied: "1"; off again: "0".
  storeSwitch(scope(), "");
  Json reply;
  SheetDriver sheet = open(&reply);
  reply = sheet.press("Filters", "chkEnabled");
  EXPECT_EQ(treetest::changedPages(reply), V{"Filters"});
  // Apply leaves the sheet open, and the switch is pressed a second time on the same sheet.
  sheet.apply();
  EXPECT_EQ(storedSwitch(scope()), "1");
  sheet.press("Filters", "chkEnabled");
  sheet.ok();
  EXPECT_EQ(storedSwitch(scope()), "0");
  EXPECT_EQ(reloadFlag(), "");
}

TEST_P(FiltersPages, ButtonsForEmptySingleAndSeveralRows) {
  Json reply;
  SheetDriver sheet = open(&reply);
  EXPECT_TRUE(rows(reply).empty());
  EXPECT_EQ(states(reply), V{"cmdAdd"});
  sheet.cancel();

  const std::string a = add("A");
  // A new sheet, because the filter was added to the store after the first one had been filled.
  sheet = open(&reply);
  reply = click(sheet, a);
  // A single row is first and last at once, so neither move is offered.
  EXPECT_EQ(states(reply), (V{"cmdAdd", "cmdEdit", "cmdDelete", "cmdEnable", "cmdDisable"}));
  sheet.cancel();

  const std::string b = add("B"), c = add("C");
  sheet = open();
  // The first of three can only go down and, on the next line, the last can only go up.
  EXPECT_EQ(states(click(sheet, a)), (V{"cmdAdd", "cmdEdit", "cmdDelete", "cmdEnable", "cmdDisable", "cmdDown"}));
  EXPECT_EQ(states(click(sheet, c)), (V{"cmdAdd", "cmdEdit", "cmdDelete", "cmdEnable", "cmdDisable", "cmdUp"}));
  click(sheet, b);
  reply = sheet.press("Filters", "cmdDown");
  EXPECT_TRUE(messages(reply).empty()) << zv::writeJson(reply);
  EXPECT_EQ(mine(), (V{"A:1", "C:1", "B:1"}));
  EXPECT_EQ(rows(reply), (V{a + "|A|Enabled", c + "|C|Enabled", b + "|B|Enabled"}));
  EXPECT_EQ(treetest::findControl(reply, "Filters", "lvwFilters")->member("rows")->items.size(), 3u);
  // B is still the chosen row after its move, since Edit is on, and it is now the last one, since
  // only Up is offered.
  EXPECT_EQ(states(reply), (V{"cmdAdd", "cmdEdit", "cmdDelete", "cmdEnable", "cmdDisable", "cmdUp"}));
  // Two steps up from the end: A C B becomes A B C, then B A C.
  reply = sheet.press("Filters", "cmdUp");
  reply = sheet.press("Filters", "cmdUp");
  EXPECT_EQ(mine(), (V{"B:1", "A:1", "C:1"}));
  EXPECT_EQ(states(reply), (V{"cmdAdd", "cmdEdit", "cmdDelete", "cmdEnable", "cmdDisable", "cmdDown"}));
  sheet.cancel();
  // Cancel does not take the moves back: they were written to the store when the button was
  // pressed.
  EXPECT_EQ(mine(), (V{"B:1", "A:1", "C:1"}));
  EXPECT_EQ(reloadFlag(), "");
}

TEST_P(FiltersPages, DeleteEnableDisableAndAddWorkAtOnce) {
  const std::string a = add("A"), b = add("B"), c = add("C");
  SheetDriver sheet = open();
  click(sheet, b);
  Json reply = sheet.press("Filters", "cmdDisable");
  EXPECT_EQ(rows(reply), (V{a + "|A|Enabled", b + "|B|Disabled", c + "|C|Enabled"}));
  EXPECT_EQ(mine(), (V{"A:1", "B:0", "C:1"}));
  click(sheet, b);
  sheet.press("Filters", "cmdEnable");
  EXPECT_EQ(mine(), (V{"A:1", "B:1", "C:1"}));

  click(sheet, c);
  // The last argument is raw JSON added to the request, so it has to begin with its own comma.
  reply = sheet.press("Filters", "cmdDelete", R"(,"answers":["no"])");
  EXPECT_EQ(messages(reply), V{"Are you sure you wish to delete the filter 'C'?|error|Delete"});
  EXPECT_EQ(mine().size(), 3u);
  click(sheet, c);
  reply = sheet.press("Filters", "cmdDelete", R"(,"answers":["yes"])");
  EXPECT_EQ(mine(), (V{"A:1", "B:1"}));
  EXPECT_EQ(rows(reply), (V{a + "|A|Enabled", b + "|B|Enabled"}));

  // Add: the scope's filter with its criteria in that scope; Cancel adds nothing.
  reply = sheet.press("Filters", "cmdAdd", R"(,"answers":[{"set":{"txtName":"New one"},"press":"cmdOK"}])");
  // The new filter goes to the end of the order and is enabled, although the answer set only its
  // name.
  EXPECT_EQ(mine(), (V{"A:1", "B:1", "New one:1"}));
  EXPECT_EQ(rows(reply).size(), 3u);
  const std::string added = listedIds(scope().postoffice, scope().mailbox).back();
  // The criteria are looked up under the same scope as the filter; under another scope this would
  // not find them.
  EXPECT_EQ(criteriaOf(crtOf(added), scope().postoffice, scope().mailbox).size(), 23u);
  // Without arguments this lists the server's own filters: adding from a sheet must not put one
  // there.
  EXPECT_TRUE(listed().empty());
  reply = sheet.press("Filters", "cmdAdd", R"(,"answers":[{"press":"cmdCancel"}])");
  EXPECT_EQ(mine().size(), 3u);
  if (!scope().mailbox.empty()) {
    EXPECT_TRUE(listed(scope().postoffice, "").empty());
  }
  sheet.cancel();
  EXPECT_EQ(reloadFlag(), "");
}

// Runs every TEST_P once for each scope, the scope's name ending the test's name.
INSTANTIATE_TEST_SUITE_P(Scopes, FiltersPages, ::testing::ValuesIn(kScopes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace filteringtest
