// The List Server and Lists nodes through the request protocol: keys and
// tags, the lists' status texts and icons, sorting, the member view with a
// duplicate, the log and queue lists, menus and verbs by selection.
#include <gtest/gtest.h>

#include "admin/lists/tests/ls_test_support.h"
#include "platform/paths.h"

namespace lstest {
namespace {

// Drives the admin console with JSON requests and compares the replies for the List Server and
// Lists nodes with data seeded in a fresh store. The fixture gives each test its own folders, a
// postoffice named company and a console; the tests add lists, members, log files or queue items,
// then read back columns, icons, tags, prompts or menu states. Seeding has to come before the
// request whose reply is checked, as the rows are expected to show it.
class Tree : public ::testing::Test {
 protected:
  // The fresh store has to come first: the postoffice is built inside it, and f_ keeps the log and
  // queue folders that the tests later fill or remove.
  void SetUp() override {
    f_ = freshLs();
    treetest::Builder().postoffice("company");
  }
  // Pastes the pieces together as text. path must already be JSON, as lsPath and listsPath return
  // it, and more must begin with its own comma, such as ,"answers":["ok"], or the request is not
  // valid JSON.
  Json request(const std::string& what, const std::string& path, const std::string& more = "") {
    return console_(R"({"do":")" + what + R"(","path":)" + path + more + "}");
  }
  // rows is a JSON array of row names. When it is empty the member is left out altogether, which
  // asks for the menu of the node itself and not of a selection in its view.
  std::vector<std::string> menu(const std::string& path, const std::string& rows = "") {
    return treetest::menuStates(request("menu", path, rows.empty() ? "" : R"(,"rows":)" + rows));
  }
  Folders f_;
  Console console_;
};

TEST_F(Tree, KeysAndTagsOfTheNodes) {
  addList("company", "team", 1, "The team");
  Json node = request("node", lsPath());
  ASSERT_TRUE(ok(node)) << zv::writeJson(node);
  EXPECT_EQ(text(&at(node, "key")), "nodLS\tlocalhost");
  EXPECT_EQ(text(&at(node, "tag")), "");
  EXPECT_EQ(column(request("select", lsPath())), (std::vector<std::string>{"Logs", "Queues"}));
  EXPECT_EQ(column(request("select", lsPath({"Logs"}))), (std::vector<std::string>{"Debug", "Activity"}));
  EXPECT_EQ(column(request("select", lsPath({"Queues"}))), (std::vector<std::string>{"Inbound", "Outbound"}));
  node = request("node", listsPath("company"));
  ASSERT_TRUE(ok(node)) << zv::writeJson(node);
  // The parts of a key are separated by tabs, and those of a Lists node and of a list also end in
  // one, so the trailing tab is part of the expected value.
  EXPECT_EQ(text(&at(node, "key")), "company\tLH\t");
  EXPECT_EQ(text(&at(node, "tag")), "lists");
  node = request("node", listsPath("company", {"team"}));
  EXPECT_EQ(text(&at(node, "key")), "company\tL\tteam\t");
  EXPECT_EQ(text(&at(node, "tag")), "<list>\tteam\tcompany");
}

// The three lists take the statuses 2, 0 and 1 and are added out of name order, so neither
// insertion order nor a sort by description can pass for a sort by name.
TEST_F(Tree, StatusTextsIconsAndSortingOfTheLists) {
  addList("company", "beta", 0, "second");
  addList("company", "alpha", 2, "zzz");
  addList("company", "gamma", 1, "aaa");
  Json reply = request("select", listsPath("company"));
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  // Only status 1 reads as Enabled: alpha with 2 and beta with 0 both read Disabled.
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"Disabled", "Disabled", "Enabled"}));
  EXPECT_EQ(column(reply, 2), (std::vector<std::string>{"zzz", "second", "aaa"}));
  std::vector<std::string> icons;
  for (const auto& row : at(reply, "view.rows").items) icons.push_back(text(row.member("icon")));
  // The icon splits the statuses differently from the text: beta with 0 gets 9, while alpha with 2
  // shares 8 with the enabled gamma.
  EXPECT_EQ(icons, (std::vector<std::string>{"8", "9", "8"}));
  // Lists are nodes: whatever the column, they sort by name.
  for (const char* sort : {R"({"column":"tStatus"})", R"({"column":"tDescription"})"})
    EXPECT_EQ(column(request("select", listsPath("company"), std::string(R"(,"sort":)") + sort)),
              (std::vector<std::string>{"alpha", "beta", "gamma"}))
        << sort;
  // The direction is still followed, though the column is not: the names come back reversed.
  EXPECT_EQ(column(request("select", listsPath("company"), R"(,"sort":{"column":"tStatus","descending":true})")),
            (std::vector<std::string>{"gamma", "beta", "alpha"}));
}

TEST_F(Tree, TheMemberViewWarnsOncePerDuplicate) {
  addList("company", "team");
  addMember("company", "team", "[SMTP:a@example.org]");
  addMember("company", "team", "[SMTP:b@example.org]");
  // The table holds the first address twice more, as a hand edit would leave it.
  const std::string table = zv::path::resolve(treetest::store().config + "/POSTOFFICES/company/LISTS/team.TAB");
  // (its writers leave the last line without its end)
  std::string bytes = testsupport::ReadBytes(table);
  // Without this line end the first appended address would run on from the last stored one and
  // make a single broken line.
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  testsupport::WriteBytes(table, bytes + "[SMTP:a@example.org]\r\n[SMTP:A@EXAMPLE.ORG]\r\n");
  // Two warnings are expected, so two answers are supplied, one for each prompt.
  Json reply = request("select", listsPath("company", {"team"}), R"(,"answers":["ok","ok"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply), (std::vector<std::string>{"[SMTP:a@example.org]", "[SMTP:b@example.org]"}));
  EXPECT_EQ(promptTexts(reply),
            (std::vector<std::string>{
                "List entry [SMTP:a@example.org] is a duplicate in your list so this has been ignored.",
                "List entry [SMTP:A@EXAMPLE.ORG] is a duplicate in your list so this has been ignored."}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")), "listmember\tteam\tcompany");
  EXPECT_EQ(text(&at(reply, "view.rows.0.icon")), "10");
  // An empty list shows nothing and says nothing.
  addList("company", "empty");
  reply = request("select", listsPath("company", {"empty"}));
  EXPECT_TRUE(column(reply).empty());
  EXPECT_TRUE(promptTexts(reply).empty());
}

TEST_F(Tree, LogListsByPrefixInAnyCaseAndAMissingFolder) {
  writeFile(f_.activity + "/LS-Activity-1.log", "0123456789", 100);
  writeFile(f_.activity + "/ls-activity-2.log", "01", 50);
  // Has the debug prefix but lies in the activity folder, so the Activity view must leave it out:
  // the prefix counts as well as the folder.
  writeFile(f_.activity + "/LS-Debug-1.log", "x");
  writeFile(f_.debug + "/LS-Debug-1.log", "debug");
  Json reply = request("select", lsPath({"Logs", "Activity"}));
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // This is not name order, which would put LS-Activity-1.log first. Both spellings of the prefix
  // are accepted and shown as they are on disk.
  EXPECT_EQ(column(reply), (std::vector<std::string>{"ls-activity-2.log", "LS-Activity-1.log"}));
  // Sizes in bytes: "01" gives 2 and "0123456789" gives 10.
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"2", "10"}));
  EXPECT_EQ(text(&at(reply, "view.rows.1.icon")), "6");
  EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), f_.activity + "/LS-Activity-1.log");
  EXPECT_EQ(column(request("select", lsPath({"Logs", "Debug"}))), (std::vector<std::string>{"LS-Debug-1.log"}));
  // A double click shows the file in the viewer.
  reply = request("activate", lsPath({"Logs", "Debug"}), R"(,"rows":["LS-Debug-1.log"])");
  EXPECT_EQ(text(prompt(reply, 0).member("kind")), "view");
  EXPECT_EQ(text(prompt(reply, 0).member("text")), "debug");
  // With the folder gone the request gives one prompt naming the path and an empty view. This has
  // to come last, as the checks above need the folder.
  testsupport::RemoveTree(f_.debug);
  reply = request("select", lsPath({"Logs", "Debug"}), R"(,"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Could not find path:\r\n" + f_.debug}));
  EXPECT_TRUE(column(reply).empty());
}

// Files of any extension are listed, but not folders: the messages folder that freshLs makes in
// the inbound queue does not appear among the three rows.
TEST_F(Tree, QueueListsEveryFileWithTheMessageSize) {
  treetest::queueItem(f_.inbound, "A.MAI", "Sender=[SMTP:a@example.org]\r\n", "123456789");
  treetest::queueItem(f_.inbound, "B.MAI", "Sender=x\r\n", nullptr);
  writeFile(f_.inbound + "/notes.txt", "x");
  Json reply = request("select", lsPath({"Queues", "Inbound"}), R"(,"sort":{"column":"t1"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply), (std::vector<std::string>{"A.MAI", "B.MAI", "notes.txt"}));
  // The size is that of the message body, not of the listed file: A.MAI has nine characters of
  // body, B.MAI was queued with no body, and notes.txt has a byte of its own but no message, so
  // both show 0.
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"9", "0", "0"}));
  EXPECT_EQ(text(&at(reply, "view.rows.0.icon")), "7");
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")), f_.inbound + "/A.MAI");
  EXPECT_TRUE(column(request("select", lsPath({"Queues", "Outbound"}))).empty());
}

// One enabled and one disabled list show that the two status verbs swap: the one that would change
// nothing is still listed, but marked inactive.
TEST_F(Tree, MenusAndVerbsBySelection) {
  addList("company", "on", 1);
  addList("company", "off", 0);
  addMember("company", "on", "[SMTP:a@example.org]");
  EXPECT_EQ(menu(listsPath("company")), (std::vector<std::string>{"mnuListAdd"}));
  EXPECT_EQ(menu(listsPath("company", {"on"})), (std::vector<std::string>{"mnuListEnable:inactive", "mnuListDisable",
                                                                           "mnuListMemberAdd", "mnuListImportMembers"}));
  EXPECT_EQ(menu(listsPath("company", {"off"})), (std::vector<std::string>{"mnuListEnable", "mnuListDisable:inactive",
                                                                            "mnuListMemberAdd", "mnuListImportMembers"}));
  // Member rows have no menu of their own.
  EXPECT_TRUE(menu(listsPath("company", {"on"}), R"(["[SMTP:a@example.org]"])").empty());
  EXPECT_TRUE(menu(lsPath({"Logs"})).empty());
  // Only the List Server node, a Lists node and a list have sheets.
  EXPECT_FALSE(ok(request("verb", lsPath({"Logs"}), R"(,"verb":"properties")")));
  // Deleting is refused on the Lists node itself.
  EXPECT_FALSE(ok(request("verb", listsPath("company"), R"(,"verb":"delete","answers":["no"])")));
  Json reply = request("verb", lsPath(), R"(,"verb":"properties")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(at(reply, "sheet.pages").items.size(), 1u);
  EXPECT_EQ(text(&at(reply, "sheet.pages.0.title")), "Logging");
}

}  // namespace
}  // namespace lstest
