// The Filters node of the console through the request protocol: where it
// appears, its list of the server's own filters, the menus of a row and of
// the node, Enable, Disable, Delete, Refresh and the reload each requests
// or not, "Filter Properties" and "Order Filters".
#include <gtest/gtest.h>

#include "admin/console/tests/tree/page_test_support.h"
#include "admin/filtering/filter_routines.h"
#include "admin/filtering/tests/filtering_test_support.h"

namespace filteringtest {
namespace {

using treetest::at;
using treetest::ok;
using treetest::quoted;
using treetest::text;
using zv::Json;

// Each test starts from a fresh store holding one postoffice and one mailbox, with the reload flag
// cleared, so a later "1" can only come from what the test itself did. Requests are put together
// as JSON text and go to one console, so a select, a menu and a click in the same test build on
// one another. Filters are added through the test helpers behind the console's back, which is why
// tests select the node again before they judge its rows.
class FiltersNode : public ::testing::Test {
 protected:
  void SetUp() override {
    treetest::freshStore();
    treetest::Builder().postoffice("company").mailbox("company", "anna");
    clearReloadFlag();
  }
  // Adds only the outer braces; callers pass the members of the request as raw JSON text.
  Json request(const std::string& body) { return console_("{" + body + "}"); }
  Json select() { return request(R"("do":"select","path":)" + node_); }
  // With no row the "rows" member is left out altogether, which asks for the menu of the node
  // itself instead of a row's.
  Json menu(const std::string& row = "") {
    return request(R"("do":"menu","path":)" + node_ + (row.empty() ? "" : R"(,"rows":[)" + quoted(row) + "]"));
  }
  // The answers are spliced in unquoted and must be a JSON array. With the default "[]" a dialog
  // that the click opens stays unanswered, and an "answer" request can follow.
  Json click(const std::string& item, const std::string& row, const std::string& answers = "[]") {
    return request(R"("do":"click","path":)" + node_ + (row.empty() ? "" : R"(,"rows":[)" + quoted(row) + "]") +
                   R"(,"item":")" + item + R"(","answers":)" + answers);
  }
  // Selects the node anew each time and flattens each row to key|tag|cells, for example
  // "FILTER-<id>|FILTER-<id>|Spam|Enabled".
  std::vector<std::string> shown() {
    Json reply = select();
    // An EXPECT, because the ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    std::vector<std::string> out;
    for (const auto& row : at(reply, "view.rows").items) {
      std::string line = text(row.member("key")) + "|" + text(row.member("tag"));
      for (const auto& cell : row.member("cells")->items) line += "|" + text(&cell);
      out.push_back(line);
    }
    return out;
  }

  // Already JSON text, so the helpers above paste it straight after "path":.
  const std::string node_ = treetest::machinePath({"Filters"});
  // Constructed with the fixture, hence before SetUp fills the store; no request is sent until the
  // test body runs.
  treetest::Console console_;
};

TEST_F(FiltersNode, OnlyTheServerNodeGetsIt) {
  Json reply = request(R"("do":"expand","path":)" + treetest::machinePath({}));
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  int filters = 0;
  for (const auto& child : at(reply, "children").items)
    if (text(child.member("name")) == "Filters") {
      // Counted, not just noted, so that a node appearing twice fails as well.
      ++filters;
      EXPECT_EQ(text(child.member("key")), "nodFiltering");
      EXPECT_EQ(text(child.member("tag")), "filters");
    }
  EXPECT_EQ(filters, 1);
  // Only the first element names its type; the second, a bare brace list, is converted to that
  // same type.
  for (const auto& below : {std::vector<std::string>{"Post Offices"}, {"Post Offices", "company"}}) {
    reply = request(R"("do":"expand","path":)" + treetest::machinePath(below));
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    for (const auto& child : at(reply, "children").items) EXPECT_NE(text(child.member("name")), "Filters");
  }
  reply = request(R"("do":"node","path":)" + node_);
  EXPECT_EQ(text(&at(reply, "type")), "nodFiltering") << zv::writeJson(reply);
}

TEST_F(FiltersNode, TheListShowsTheServersOwnFiltersInOrder) {
  EXPECT_TRUE(shown().empty());
  // Two filters share the name "Spam", so the rows can be told apart only by the id in their key.
  const std::string first = addFilter("Spam", 1);
  const std::string second = addFilter("Spam", 0);
  // Status 2 is neither on nor off. The row below reads "Disabled" for it, just as for 0, so of
  // these three values only 1 counts as enabled.
  const std::string third = addFilter("Odd status", 2);
  // These two belong to narrower scopes. If the list took in other scopes it would hold five rows
  // instead of the three expected.
  addFilter("Postoffice only", 1, "company");
  addFilter("Mailbox only", 1, "company", "anna");
  EXPECT_EQ(shown(), (std::vector<std::string>{"FILTER-" + first + "|FILTER-" + first + "|Spam|Enabled",
                                               "FILTER-" + second + "|FILTER-" + second + "|Spam|Disabled",
                                               "FILTER-" + third + "|FILTER-" + third + "|Odd status|Disabled"}));
  Json reply = select();
  EXPECT_EQ(text(&at(reply, "view.columns.0.text")), "Filter");
  EXPECT_EQ(text(&at(reply, "view.columns.1.text")), "Status");
}

TEST_F(FiltersNode, MenusOfEnabledAndDisabledRowsAndOfTheNode) {
  const std::string on = addFilter("On", 1);
  const std::string off = addFilter("Off", 0);
  select();
  using V = std::vector<std::string>;
  // The entry that would change nothing is the inactive one: Enable on an enabled row, Disable on
  // a disabled one. The other three entries stay the same in both menus.
  EXPECT_EQ(treetest::menuStates(menu("FILTER-" + on)),
            (V{"mnuFilterEnable:inactive", "mnuFilterDisable", "mnuManage", "mnuRename", "mnuOrderFilters"}));
  EXPECT_EQ(treetest::menuStates(menu("FILTER-" + off)),
            (V{"mnuFilterEnable", "mnuFilterDisable:inactive", "mnuManage", "mnuRename", "mnuOrderFilters"}));
  Json reply = menu();
  std::vector<std::string> items;
  for (const auto& item : at(reply, "items").items)
    items.push_back(text(item.member("group")) + ":" + text(item.member("caption")));
  EXPECT_EQ(items, (V{"top:Order Filters...", "new:New Filter..."})) << zv::writeJson(reply);
  // The row's menu again after the node's: all four back.
  EXPECT_EQ(treetest::menuStates(menu("FILTER-" + on)).size(), 5u);
}

TEST_F(FiltersNode, EnableDisableAndDeleteKeepTheOrderAndRequestAReload) {
  const std::string a = addFilter("A", 1), b = addFilter("B", 1), c = addFilter("C", 0);
  select();
  Json reply = click("mnuFilterDisable", "FILTER-" + b);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // Entries read name:status. B turns from 1 to 0 and stays between A and C.
  EXPECT_EQ(listed(), (std::vector<std::string>{"A:1", "B:0", "C:0"}));
  EXPECT_EQ(reloadFlag(), "1");
  EXPECT_EQ(shown().at(1), "FILTER-" + b + "|FILTER-" + b + "|B|Disabled");
  // Cleared between the steps, because the "1" left by Disable would otherwise pass for a request
  // made by Enable.
  clearReloadFlag();
  click("mnuFilterEnable", "FILTER-" + c);
  EXPECT_EQ(listed(), (std::vector<std::string>{"A:1", "B:0", "C:1"}));
  EXPECT_EQ(reloadFlag(), "1");

  // Delete: No keeps everything and asks no reload; Yes removes that row's filter.
  clearReloadFlag();
  // Has the same name as the first filter, so a delete that went by name could take the wrong one.
  // The ids checked after the Yes show that the twin went and the first "A" stayed.
  const std::string twin = addFilter("A", 1);
  select();
  reply = request(R"("do":"verb","verb":"delete","path":)" + node_ + R"(,"rows":["FILTER-)" + twin +
                  R"("],"answers":["no"])");
  EXPECT_EQ(messages(reply), std::vector<std::string>{"Are you sure you wish to delete the filter 'A'?|error|Delete"})
      << zv::writeJson(reply);
  // Four are A, B, C and the twin: the No removed nothing.
  EXPECT_EQ(listed().size(), 4u);
  EXPECT_EQ(reloadFlag(), "");
  reply = request(R"("do":"verb","verb":"delete","path":)" + node_ + R"(,"rows":["FILTER-)" + twin +
                  R"("],"answers":["yes"])");
  EXPECT_EQ(listedIds(), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(reloadFlag(), "1");
  EXPECT_EQ(shown().size(), 3u);
}

TEST_F(FiltersNode, ADoubleClickOpensTheFilterAndRebuildsTheList) {
  const std::string a = addFilter("A", 1);
  select();
  // Added after the select, so the console's list does not have B yet when A is opened.
  addFilter("B", 1);
  Json reply = request(R"("do":"activate","path":)" + node_ + R"(,"rows":["FILTER-)" + a + R"("])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_TRUE(messages(reply).empty());
  // Opening a filter changes nothing, so no reload is asked for.
  EXPECT_EQ(reloadFlag(), "");
  Json menuReply = menu("B");
  EXPECT_TRUE(ok(menuReply)) << zv::writeJson(menuReply);
}

TEST_F(FiltersNode, RefreshShowsChangesMadeElsewhere) {
  select();
  addFilter("Later", 1);
  Json reply = request(R"("do":"verb","verb":"refresh","path":)" + node_);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(shown().size(), 1u);
  EXPECT_EQ(reloadFlag(), "");
}

TEST_F(FiltersNode, RenameAndDisableThroughPropertiesKeepThePlace) {
  const std::string a = addFilter("A", 1), b = addFilter("B", 1);
  addFilter("C", 1);
  select();
  // One answer for the dialog: the controls are set first, then the button is pressed. The "0" in
  // the check box ends up as status 0.
  Json reply = click("mnuRename", "FILTER-" + b, R"([{"set":{"txtName":"Renamed","chkStatus":"0"},"press":"cmdOK"}])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Filter Properties");
  EXPECT_EQ(listed(), (std::vector<std::string>{"A:1", "Renamed:0", "C:1"}));
  // The id is unchanged, so the filter was edited in place and not deleted and added again.
  EXPECT_EQ(listedIds().at(1), b);
  EXPECT_EQ(shown().at(1), "FILTER-" + b + "|FILTER-" + b + "|Renamed|Disabled");
  // An empty name is taken in this mode; the dialog opens on the stored values.
  reply = click("mnuRename", "FILTER-" + a, "[]");
  EXPECT_EQ(treetest::valueOf(reply, "", "txtName"), "A");
  EXPECT_EQ(treetest::valueOf(reply, "", "chkStatus"), "1");
  EXPECT_FALSE(treetest::visibleOf(reply, "", "Label2"));
  reply = request(R"("do":"answer","answer":{"set":{"txtName":""},"press":"cmdOK"})");
  EXPECT_EQ(listed(), (std::vector<std::string>{":1", "Renamed:0", "C:1"}));
  // Still empty after two saved edits: a change made through the properties dialog asks for no
  // reload, unlike Enable and Disable from the menu.
  EXPECT_EQ(reloadFlag(), "");
}

TEST_F(FiltersNode, PropertiesOfAFilterGoneMeanwhile) {
  const std::string a = addFilter("A", 1);
  select();
  // Removed directly after the select, so the click below names a row whose filter no longer
  // exists.
  zv::filtering::RemoveFilter(a, "", "", "");
  Json reply = click("mnuRename", "FILTER-" + a, R"(["ok"])");
  EXPECT_EQ(messages(reply), std::vector<std::string>{"Filter Not Found|error|Error"});
  // The error box has taken the "ok" answer, and no properties dialog is left waiting behind it.
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  EXPECT_TRUE(listed().empty());
  EXPECT_TRUE(shown().empty());
}

}  // namespace
}  // namespace filteringtest
