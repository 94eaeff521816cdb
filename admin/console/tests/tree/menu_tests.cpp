// Context menus as tables of selection and item states, states kept between
// builds, and the verbs each selection gets.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console/console_model.h"
#include "platform/registry.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// The store holds most kinds of object twice, once enabled and once disabled, so that both states
// of each Enable and Disable pair can be checked. Nothing is changed through the menus; they are
// only built and read.
class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    // A last argument of 0 makes the object disabled. For the mailbox "off" the -1 before it is
    // the limit and the 0 its status.
    Builder()
        .postoffice("company")
        .postoffice("closed", 0)
        .mailbox("company", "on")
        .mailbox("company", "off", -1, 0)
        .domain("company", "example.org")
        .domain("company", "old.example.org", 0)
        .group("company", "staff")
        .group("company", "paused", 0)
        .member("company", "staff", "[SMTP:ann@example.org]")
        .member("company", "staff", "[SMTP:bob@example.org]")
        .directory("company", "Ann", "[SMTP:ann@example.org]");
  }

  // The items of the menu of a node (rows: rows of its list).
  std::vector<std::string> menu(const std::string& node, const std::string& rows = "") {
    // The node arrives as JSON text and is inserted as it is; rows is a JSON array of row names.
    // Without rows the menu is that of the node itself.
    std::string request = R"({"do":"menu","path":)" + node;
    if (!rows.empty()) request += R"(,"rows":)" + rows;
    Json reply = console_(request + "}");
    EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
    // One entry for each item in menu order, with ":inactive" appended when the item is shown but
    // cannot be chosen. Comparing whole lists therefore checks order and state as well as
    // presence.
    return menuStates(reply);
  }
  Console console_;
};

using Items = std::vector<std::string>;

TEST_F(Menus, NodesOfTheTree) {
  const std::string po = "Post Offices";
  // A container node offers only what adds to it; Enable and Disable belong to the single objects
  // below.
  EXPECT_EQ(menu(machinePath({po})), (Items{"mnuPostOfficeAdd"}));
  EXPECT_EQ(menu(machinePath({po, "company"})),
            (Items{"mnuPostOfficeDisable", "mnuPostOfficeEnable:inactive", "mnuImportWindowsUsers", "mnuExportUsers",
                   "mnuDeleteMessages", "mnuEmailPOUsers", "mnuSetQuotas", "mnuImportUsers"}));
  // A disabled postoffice offers Enable; the state is read from its row.
  EXPECT_EQ(menu(machinePath({po}), R"(["closed"])"),
            (Items{"mnuPostOfficeDisable:inactive", "mnuPostOfficeEnable", "mnuImportWindowsUsers", "mnuExportUsers",
                   "mnuDeleteMessages", "mnuEmailPOUsers", "mnuSetQuotas", "mnuImportUsers"}));
  EXPECT_EQ(menu(machinePath({po, "company", "Mailboxes"})), (Items{"mnuMailboxAdd"}));
  EXPECT_EQ(menu(machinePath({po, "company", "Domains"})), (Items{"mnuDomainAdd"}));
  EXPECT_EQ(menu(machinePath({po, "company", "Groups"})), (Items{"mnuGroupAdd"}));
  EXPECT_EQ(menu(machinePath({po, "company", "Directory"})), (Items{"mnuDirMemberAdd", "mnuDirectoryImport"}));
  // Exactly one of the pair is inactive, and it is the one matching the present state: "staff" is
  // enabled, so Enable is inactive. "paused" below is the reverse.
  EXPECT_EQ(menu(machinePath({po, "company", "Groups", "staff"})),
            (Items{"mnuGroupEnable:inactive", "mnuGroupDisable", "mnuGroupMemberAdd", "mnuGroupImportMembers"}));
  EXPECT_EQ(menu(machinePath({po, "company", "Groups", "paused"})),
            (Items{"mnuGroupEnable", "mnuGroupDisable:inactive", "mnuGroupMemberAdd", "mnuGroupImportMembers"}));
  EXPECT_EQ(menu(path({"Servers", "localhost", "System", "Diagnose"})), (Items{"mnuSendDiag"}));
  EXPECT_EQ(menu(path({"Servers", "localhost", "System", "Services"})),
            (Items{"mnuStartServices", "mnuStopServices", "mnuRestartServices"}));
  // A node without a menu still answers with success and gives an empty list, since the helper
  // expects an ok reply in either case.
  EXPECT_EQ(menu(machinePath({"Bad Mail"})), Items{});
  // The root offers the cluster connection only while remote administration is on.
  EXPECT_EQ(menu(path({})), Items{});
  // Set in the middle of the test on purpose: the same node is asked before and after, so the
  // setting must be read at each build of the menu and not once at the start.
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Administration", "Remote Administration Enabled",
                    1);
  EXPECT_EQ(menu(path({})), (Items{"mnuConnecttoCluster"}));
  // Add Host only while a host is administered.
  EXPECT_EQ(menu(path({"Servers"})), Items{});
}

TEST_F(Menus, RowsOfTheLists) {
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  // The state comes from the selected row, not from the node: the same list gives opposite results
  // for "on" and "off".
  EXPECT_EQ(menu(mailboxes, R"(["on"])"),
            (Items{"mnuMailboxDisable", "mnuMailboxEnable:inactive", "mnuMailboxSendMessage"}));
  EXPECT_EQ(menu(mailboxes, R"(["off"])"),
            (Items{"mnuMailboxDisable:inactive", "mnuMailboxEnable", "mnuMailboxSendMessage"}));
  const std::string domains = machinePath({"Post Offices", "company", "Domains"});
  EXPECT_EQ(menu(domains, R"(["example.org"])"), (Items{"mnuDomainEnable:inactive", "mnuDomainDisable"}));
  EXPECT_EQ(menu(domains, R"(["old.example.org"])"), (Items{"mnuDomainEnable", "mnuDomainDisable:inactive"}));
  EXPECT_EQ(menu(machinePath({"Post Offices", "company", "Directory"}), R"(["[SMTP:ann@example.org]"])"),
            (Items{"mnuEditDirectoryMember"}));
  const std::string agents = path({"Servers", "localhost", "Services", "Management"});
  // Nothing in this test enables the agent, so it counts as disabled and Enable is the item that
  // can be chosen.
  EXPECT_EQ(menu(agents, R"(["Quota Notification Agent"])"), (Items{"mnuAgentsEnable", "mnuAgentsDisable:inactive"}));
  // Group members have no menu of their own.
  EXPECT_EQ(menu(machinePath({"Post Offices", "company", "Groups", "staff"}), R"(["[SMTP:ann@example.org]"])"), Items{});
}

TEST_F(Menus, QuarantineRowsOneOrSeveral) {
  queueItem(store().quarantine, "Q1.MAI", "Status=Quarantined\r\n", "a");
  queueItem(store().quarantine, "Q2.MAI", "Status=Quarantined\r\n", "b");
  queueItem(store().badMail, "B1.MAI", "Status=Failed\r\n", "a");
  queueItem(store().badMail, "B2.MAI", "Status=Failed\r\n", "b");
  // One expected list for both calls, because the number of selected rows makes no difference to
  // this menu. It does for the verbs, as the last test shows.
  const Items quarantine{"mnuQuarantineProcessSelected", "mnuQuarantineProcessAll"};
  EXPECT_EQ(menu(machinePath({"Quarantine"}), R"(["Q1.MAI"])"), quarantine);
  EXPECT_EQ(menu(machinePath({"Quarantine"}), R"(["Q1.MAI","Q2.MAI"])"), quarantine);
  // The two files were queued above, so the rows exist and the empty menu is a property of the
  // node, not of an empty list.
  EXPECT_EQ(menu(machinePath({"Bad Mail"}), R"(["B1.MAI","B2.MAI"])"), Items{});
}

TEST_F(Menus, StatesStayBetweenBuildsOfOtherMenus) {
  const std::string mailboxes = machinePath({"Post Offices", "company", "Mailboxes"});
  // Index 1 is the Enable item, after Disable and before Send Message. Starting with the disabled
  // mailbox leaves Enable active, the state that must not show up for "on" afterwards.
  EXPECT_EQ(menu(mailboxes, R"(["off"])")[1], "mnuMailboxEnable");
  // Another menu in between leaves the mailbox items as the last build set them;
  // the next build of theirs sets them again.
  menu(machinePath({"Post Offices", "company"}));
  // Were the item's state simply kept, Enable would still be active here from the "off" row. It is
  // inactive, so the build sets it from the row at hand.
  EXPECT_EQ(menu(mailboxes, R"(["on"])")[1], "mnuMailboxEnable:inactive");
}

TEST_F(Menus, VerbsOfEachSelection) {
  // The rest of the test works on the console object directly and not by requests, so the tree is
  // loaded first by one.
  ASSERT_TRUE(ok(console_(R"({"do":"tree"})")));
  // The verbs Views_Select enabled for a node or rows of its list.
  auto verbs = [&](const std::string& node, const std::string& rows = "") {
    // The helpers give paths as JSON text, but Resolve takes a list of names, so the text is
    // parsed back. It must be a valid array, as the result is used without a check.
    Json names = *zv::parseJson(node);
    std::vector<std::string> nodePath;
    for (const auto& n : names.items) nodePath.push_back(n.text);
    std::vector<zv::console::Console::RowRef> refs;
    // No rows means the verbs of the node itself; further down the empty list chooses SelectNode
    // over SelectRows.
    if (!rows.empty()) {
      Json parsed = *zv::parseJson(rows);
      for (const auto& r : parsed.items) refs.push_back({r.text, 0});
    }
    Items out;
    // The node is selected first, as a click in the tree does.
    console_.session().host().inspect([&](zv::console::Console& c) {
      zv::console::ScopeItem& item = c.Resolve(nodePath);
      c.Select(item);
      // The verbs are read from the returned selection. They are collected inside the callback
      // into a list captured by reference, which is handed back once inspect has returned.
      zv::console::Selection selection = refs.empty() ? c.SelectNode(item) : c.SelectRows(item, refs);
      using zv::console::Verb;
      // Added in a fixed order, so the expected lists below always read delete, properties,
      // refresh, with the missing ones left out.
      if (selection.verbs.enabled(Verb::Delete)) out.push_back("delete");
      if (selection.verbs.enabled(Verb::Properties)) out.push_back("properties");
      if (selection.verbs.enabled(Verb::Refresh)) out.push_back("refresh");
    });
    return out;
  };
  // Two quarantine items and a log file, so that the rows named below exist when they are
  // selected.
  queueItem(store().quarantine, "Q1.MAI", "Status=Quarantined\r\n", "a");
  queueItem(store().quarantine, "Q2.MAI", "Status=Quarantined\r\n", "b");
  writeFile(store().debugLogs + "/a.log", "a");
  EXPECT_EQ(verbs(machinePath({"Post Offices", "company"})), (Items{"delete", "properties", "refresh"}));
  EXPECT_EQ(verbs(machinePath({"Post Offices", "company", "Groups", "staff"})), (Items{"delete", "properties", "refresh"}));
  // This node, the server and the agents node have properties but cannot be deleted, unlike the
  // postoffice and the group above.
  EXPECT_EQ(verbs(path({"Duzozuvez Uvezadi"})), (Items{"properties", "refresh"}));
  EXPECT_EQ(verbs(path({"Servers", "localhost"})), (Items{"properties", "refresh"}));
  EXPECT_EQ(verbs(path({"Servers", "localhost", "Services", "Management"})), (Items{"properties", "refresh"}));
  EXPECT_EQ(verbs(machinePath({"Post Offices", "company", "Mailboxes"}), R"(["on"])"),
            (Items{"delete", "properties", "refresh"}));
  EXPECT_EQ(verbs(machinePath({"Post Offices", "company", "Domains"}), R"(["example.org"])"),
            (Items{"delete", "properties", "refresh"}));
  // A group member has no properties. A single one can still be refreshed; with two selected only
  // delete remains, as it alone applies to several rows.
  EXPECT_EQ(verbs(machinePath({"Post Offices", "company", "Groups", "staff"}), R"(["[SMTP:ann@example.org]"])"),
            (Items{"delete", "refresh"}));
  EXPECT_EQ(verbs(machinePath({"Post Offices", "company", "Groups", "staff"}),
                  R"(["[SMTP:ann@example.org]","[SMTP:bob@example.org]"])"),
            (Items{"delete"}));
  EXPECT_EQ(verbs(machinePath({"Quarantine"}), R"(["Q1.MAI"])"), (Items{"delete", "refresh"}));
  // The same rule as for group members: one row gives delete and refresh, two rows give delete
  // alone.
  EXPECT_EQ(verbs(machinePath({"Quarantine"}), R"(["Q1.MAI","Q2.MAI"])"), (Items{"delete"}));
  EXPECT_EQ(verbs(path({"Servers", "localhost", "Services", "Management", "Logs", "Debug"}), R"(["a.log"])"),
            (Items{"delete", "refresh"}));
  // An agent row is the opposite case to a log file: it has properties but no delete.
  EXPECT_EQ(verbs(path({"Servers", "localhost", "Services", "Management"}), R"(["Mailbox Cleanup Agent"])"),
            (Items{"properties", "refresh"}));
}

}  // namespace
}  // namespace treetest
