// The console's tree: the nodes of a fresh install and of postoffices and
// servers, their keys, tags and data items, and the scope loaders' rules.
#include <gtest/gtest.h>

#include "admin/console/console_node_types.h"
#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console/console_model.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

namespace nt = zv::console::nodetypes;

class Tree : public ::testing::Test {
 protected:
  void SetUp() override { freshStore(); }
};

// "name|key|type|tag" of every node of a tree reply, indented by depth;
// TABs in keys and tags shown as "\t".
void flatten(const Json& node, int depth, std::vector<std::string>& out) {
  auto shown = [](std::string text) {
    for (size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t', at + 2)) text.replace(at, 1, "\\t");
    return text;
  };
  out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + text(node.member("name")) + "|" +
                shown(text(node.member("key"))) + "|" + text(node.member("type")) + "|" +
                shown(text(node.member("tag"))));
  if (const Json* children = node.member("children"))
    for (const auto& child : children->items) flatten(child, depth + 1, out);
}

std::vector<std::string> treeLines(Console& console) {
  Json reply = console(R"({"do":"tree"})");
  std::vector<std::string> out;
  flatten(at(reply, "nodes.0"), 0, out);
  return out;
}

TEST_F(Tree, FreshInstallWithAPostofficeAndTheLocalServer) {
  Builder().postoffice("company").mailbox("company", "sales");
  Console console;
  for (const auto& node :
       {machinePath({"Post Offices", "company", "Groups"}), path({"Servers", "localhost", "Services", "Management", "Logs"}),
        path({"Servers", "localhost", "System"}), path({"Servers", "localhost", "Connectors"}),
        path({"Servers", "localhost", "Agents"})})
    ASSERT_TRUE(ok(console(R"({"do":"expand","path":)" + node + "}")));
  EXPECT_EQ(treeLines(console), (std::vector<std::string>{
                                    "Zelvane Management|Static Node|Zelvane|",
                                    "  Duzozuvez Uvezadi|nodMachine|nodMachine|",
                                    "    Post Offices|nodPostOffices|nodPostOffices|postoffices",
                                    "      company|company|nodPostOffice|postoffice",
                                    "        Domains|nodDomains|nodDomains|domains",
                                    "        Mailboxes|nodMailboxes|nodMailboxes|mailboxes",
                                    "        Groups|nodGroups|nodGroups|groups",
                                    "        Directory|nodDirectory\\tcompany|nodDirectory|directory",
                                    "        Lists|company\\tLH\\t|nodLists|lists",
                                    "    Bad Mail|nodBadMail|nodBadMail|",
                                    "    Quarantine|nodQuarantine|nodQuarantine|",
                                    "    Filters|nodFiltering|nodFiltering|filters",
                                    "  Servers|nodServers|nodServers|",
                                    "    localhost|localhost|nodServer|nodServer",
                                    "      Connectors|nodConnectors|nodConnectors|",
                                    // The extensions' nodes, registered with the console.
                                    "        SMTP|nodSMTP\\tlocalhost|nodSMTP|nodSMTP",
                                    "        Postoffice|nodSF\\tlocalhost|nodSF|nodSF",
                                    "        List Server|nodLS\\tlocalhost|nodLS|",
                                    "        POP Retrieval|nodPOPC\\tlocalhost|nodPOPC|nodPOPC",
                                    "      Agents|nodAgents|nodAgents|",
                                    "        MTA|nodMTA\\tlocalhost|nodMTA|nodMTA",
                                    "      Services|nodServices|nodServices|",
                                    "        Management|nodManagement\\tlocalhost|nodManagement|nodManagement",
                                    "          Logs|nodManagementLogs|nodManagementLogs|",
                                    "            Debug|nodManagementDebugLog|nodManagementDebugLog|",
                                    "        POP|nodPOPS\\tlocalhost|nodPOPS|nodPOPS",
                                    "        IMAP|nodIMAP\\tlocalhost|nodIMAP|nodIMAP",
                                    "        HTTPMail|nodHTTPMail\\tlocalhost|nodHTTPMail|nodHTTPMail",
                                    "      System|nodMonitoring|nodMonitoring|nodMonitoring",
                                    "        Diagnose|nodDiagnose|nodDiagnose|nodDiagnose",
                                    "        Services|nodMonitoring.nodServices|nodMonitoring.nodServices|nodServices",
                                    "      Filters|nodFilters|nodFilters|nodFilters",
                                }));
  // The data items the extensions read.
  Json node = console(R"({"do":"node","path":)" + machinePath({"Post Offices", "company"}) + "}");
  EXPECT_EQ(text(&at(node, "data.POSTOFFICE_NAME")), "company\t");
  node = console(R"({"do":"node","path":)" + path({"Servers", "localhost"}) + "}");
  EXPECT_EQ(text(&at(node, "data.SERVER_NAME")), "localhost");
  for (const char* child : {"Connectors", "Agents", "Services"}) {
    node = console(R"({"do":"node","path":)" + path({"Servers", "localhost", child}) + "}");
    EXPECT_EQ(text(&at(node, "data.SERVER_NAME")), "localhost") << child;
  }
  // The Services node below System is no server's Services node.
  node = console(R"({"do":"node","path":)" + path({"Servers", "localhost", "System", "Services"}) + "}");
  EXPECT_EQ(at(node, "data").members.size(), 0u);
  node = console(R"({"do":"node","path":)" + path({"Duzozuvez Uvezadi"}) + "}");
  EXPECT_EQ(at(node, "data").members.size(), 0u);
}

TEST_F(Tree, NodeTypesCarryTheirGuidsAndTheMailboxRowsTheirPosition) {
  Builder().postoffice("company").mailbox("company", "sales");
  Console console;
  ASSERT_TRUE(ok(console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Mailboxes"}) + "}")));
  std::string rowData, rowType;
  std::vector<std::pair<std::string, std::string>> types;
  console.session().host().inspect([&](zv::console::Console& c) {
    zv::console::ScopeItem& mailboxes = c.Resolve({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices",
                                                   "company", "Mailboxes"});
    zv::console::Selection selection = c.SelectRows(mailboxes, {{"sales", 0}});
    rowData = selection.dataObject()->GetData(nt::kPositionDetail);
    rowType = mailboxes.resultView()->listView().definition().itemTypeGuid;
    for (const char* name : {"nodMachine", "nodPostOffices", "nodPostOffice", "nodMailboxes", "nodServer",
                             "nodConnectors", "nodAgents", "nodServices", "nodManagement"})
      types.emplace_back(name, c.primary().findNodeType(name)->guid);
  });
  // Postoffice, mailbox and an empty host for this machine.
  EXPECT_EQ(rowData, "company\tsales\t");
  EXPECT_EQ(rowType, nt::kMailboxItem);
  EXPECT_EQ(types, (std::vector<std::pair<std::string, std::string>>{{"nodMachine", nt::kMachine},
                                                                     {"nodPostOffices", nt::kPostOffices},
                                                                     {"nodPostOffice", nt::kPostOffice},
                                                                     {"nodMailboxes", nt::kMailboxes},
                                                                     {"nodServer", nt::kServer},
                                                                     {"nodConnectors", nt::kConnectors},
                                                                     {"nodAgents", nt::kAgents},
                                                                     {"nodServices", nt::kServices},
                                                                     {"nodManagement", nt::kManagement}}));
}

TEST_F(Tree, PostofficesWithTheirStatusAndANameLikeAServerNode) {
  Builder().postoffice("company").postoffice("closed", 0).postoffice("localhost").postoffice("odd", 2);
  Console console;
  Json reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices"}) + "}");
  // Keys are unique among siblings only: "localhost" is listed like any other.
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"company", "closed", "localhost", "odd"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"Enabled", "Disabled", "Enabled", "Disabled"}));
  std::vector<std::string> icons;
  for (const auto& row : at(reply, "view.rows").items) icons.push_back(text(row.member("icon")));
  // The icon tests 0, the text tests 1.
  EXPECT_EQ(icons, (std::vector<std::string>{"20", "21", "20", "20"}));
  EXPECT_TRUE(promptTexts(reply).empty());
}

TEST_F(Tree, ASecondRecordOfAPostofficeIsIgnoredWithAWarning) {
  Builder().postoffice("company").postoffice("sales");
  // The table holds the same postoffice twice (an edited file).
  std::string table;
  for (const auto& [file, bytes] : testsupport::FilesBelow(store().config))
    if (file.size() >= 14 && file.compare(file.size() - 14, 14, "POSTOFFICE.TAB") == 0) table = file;
  ASSERT_FALSE(table.empty());
  std::string bytes = testsupport::ReadBytes(table);
  std::string first = bytes.substr(0, bytes.find('\n') + 1);
  if (bytes.back() != '\n') bytes += "\r\n";
  testsupport::WriteBytes(table, bytes + first);
  Console console;
  Json reply = console(R"({"do":"expand","answers":["ok"],"path":)" + machinePath({"Post Offices"}) + "}");
  EXPECT_EQ(at(reply, "children").items.size(), 2u) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{"Postoffice company seems to be a duplicate in your postoffice configuration "
                                      "file so this copy has been ignored"}));
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Warning");
}

TEST_F(Tree, GroupsWithStatusAndExternalAddress) {
  Builder()
      .postoffice("company")
      .group("company", "staff")
      .group("company", "old", 0)
      .group("company", "two", 2)
      .addressMap("company", "[SMTP:staff@example.org]", "[SF:company/staff]");
  Console console;
  Json reply = console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Groups"}) + "}");
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"staff", "old", "two"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"Enabled", "Disabled", "Disabled"}));
  EXPECT_EQ(column(reply, 2), (std::vector<std::string>{"staff@example.org", "", ""}));
  std::vector<std::string> icons, keys, tags;
  for (const auto& row : at(reply, "view.rows").items) {
    icons.push_back(text(row.member("icon")));
    keys.push_back(text(row.member("key")));
    tags.push_back(text(row.member("tag")));
  }
  EXPECT_EQ(icons, (std::vector<std::string>{"6", "7", "6"}));
  EXPECT_EQ(keys, (std::vector<std::string>{"company\tG\tstaff", "company\tG\told", "company\tG\ttwo"}));
  EXPECT_EQ(tags[0], "<group>\tstaff\tcompany");
}

TEST_F(Tree, TheServersListOfThisMachine) {
  Console console;
  Json reply = console(R"({"do":"select","path":)" + path({}) + "}");
  EXPECT_EQ(text(&at(reply, "view.name")), "lvwMachines");
  EXPECT_EQ(text(&at(reply, "view.tag")), "servers");
  // The list shows its server, not the node's children.
  EXPECT_EQ(column(reply), (std::vector<std::string>{"localhost"}));
  EXPECT_EQ(text(&at(reply, "view.description")), "1 object(s)");
}

TEST_F(Tree, AgentsOfTheManagementNode) {
  zv::reg::setDword(zv::reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Quota Management", "Enabled", 1);
  Console console;
  Json reply = console(R"({"do":"select","path":)" + path({"Servers", "localhost", "Services", "Management"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.tag")), "managementagents");
  // The node's Logs child, then the two agents.
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"Logs", "Enabled", "Disabled"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"", "Quota Notification Agent", "Mailbox Cleanup Agent"}));
  EXPECT_EQ(column(reply, 2), (std::vector<std::string>{"", "Notify mail users when their quota is near exceeded",
                                                         "Clean mailboxes by deleting old messages meeting specified "
                                                         "criteria"}));
  EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), "agent-quotanotification\tlocalhost");
  EXPECT_EQ(text(&at(reply, "view.rows.2.tag")), "agent-mailboxcleanup\tlocalhost");
  EXPECT_EQ(text(&at(reply, "view.rows.1.icon")), "23");
  EXPECT_EQ(text(&at(reply, "view.rows.2.icon")), "3");
}

}  // namespace
}  // namespace treetest
