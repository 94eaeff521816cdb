// The host model through the request protocol, in this process: the test
// console and its extension loaded from the registry, every event on the
// session's UI thread, prompts answered from the requests.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/console/prompt_ui.h"
#include "platform/console/snapin_catalog.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace {

using consoletest::at;
using consoletest::ok;
using consoletest::Session;
using consoletest::text;
using zv::Json;
using zv::reg::Hive;

// Checks the console by sending JSON request strings to a Session and reading the replies with at
// and text. Each test starts from an installation that the fixture resets, and several write the
// registry store under kStore directly to see how the next request reacts. Steps within a test
// build on each other: a sheet id, a waiting prompt or a deleted row carries over to the next
// request of the same session. The last test does without the session and drives Console,
// RegisteredSnapIns and a ScriptedUi directly.
constexpr char kStore[] = "SOFTWARE\\Zelvane\\Console Test";
// A JSON array kept as text, so a test can splice it into a request as the path without further
// quoting. The names run from the top of the tree down.
const std::string kMachine = R"(["Zelvane Management","Duzozuvez Uvezadi"])";
const std::string kPostOffices = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices"])";
const std::string kMainMailboxes = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","Main","Mailboxes"])";

// Its reset can also be called in the middle of a test with another seed. The assertion in reset
// leaves only reset itself, not the test that called it, but the failure is still recorded.
class ConsoleModel : public ::testing::Test {
 protected:
  void SetUp() override { reset({}); }
  void reset(const consoletest::Seed& seed) {
    std::string why;
    ASSERT_TRUE(consoletest::resetInstallation(seed, &why)) << why;
  }
};

std::vector<std::string> names(const Json& list, const char* member = "name") {
  std::vector<std::string> out;
  for (const auto& item : list.items) out.push_back(text(item.member(member)));
  return out;
}

// One column of a list view from the top row down. The index counts cells from 0, while a numeric
// sort column in a request counts from 1. A row with too few cells makes items.at throw.
std::vector<std::string> column(const Json& view, size_t index) {
  std::vector<std::string> out;
  for (const auto& row : at(view, "rows").items) out.push_back(text(&row.member("cells")->items.at(index)));
  return out;
}

// Texts of the prompts the reply has dealt with, oldest first. A prompt still waiting is under
// pending and not among them, and a form counts as an empty text.
std::vector<std::string> promptTexts(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& p : at(reply, "prompts").items) out.push_back(text(p.member("text")));
  return out;
}

// Null when no control has the name; otherwise it points into controls and lasts only as long as
// the reply that holds them.
const Json* control(const Json& controls, const std::string& name) {
  for (const auto& c : controls.items)
    if (text(c.member("name")) == name) return &c;
  return nullptr;
}

// With no match this gives a static empty value, so the reference is valid. Otherwise it refers
// into the reply and must not be used once that reply is assigned again.
const Json& page(const Json& sheet, const std::string& title) {
  for (const auto& p : at(sheet, "pages").items)
    if (text(p.member("title")) == title) return p;
  static const Json none;
  return none;
}

std::string sheetId(const Json& reply) { return text(&at(reply, "sheet.id")); }

TEST_F(ConsoleModel, TreeExpandsAsClicksWouldAndNodesCarryTheirDataItems) {
  Session s;
  Json reply = s(R"({"do":"expand","path":)" + kPostOffices + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(names(at(reply, "children")), (std::vector<std::string>{"Main", "company"}));
  EXPECT_EQ(text(&at(reply, "children.0.type")), "nodPostOffice");
  EXPECT_EQ(text(&at(reply, "children.0.tag")), "postoffice");

  reply = s(R"({"do":"node","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices","company"]})");
  // The value is the name, a tab and the current host. No host has been set, so nothing follows
  // the tab; the host test gets Main, a tab and mail.example.org.
  EXPECT_EQ(text(&at(reply, "data.POSTOFFICE_NAME")), "company\t");
  EXPECT_EQ(text(&at(reply, "key")), "company");

  reply = s(R"({"do":"tree"})");
  const Json& top = at(reply, "nodes.0");
  EXPECT_EQ(text(top.member("name")), "Zelvane Management");
  EXPECT_EQ(text(top.member("key")), "Static Node");
  EXPECT_EQ(names(at(top, "children")), (std::vector<std::string>{"Duzozuvez Uvezadi", "Servers"}));
  // Only what was expanded shows its children.
  EXPECT_EQ(at(top, "children.1.expanded").boolean, false);
  // The request named only Post Offices, but walking to it opened the machine node too, so that
  // node lists its three children.
  EXPECT_EQ(names(at(top, "children.0.children")), (std::vector<std::string>{"Post Offices", "Logs", "Report"}));
}

TEST_F(ConsoleModel, DuplicateKeysRaise9511AndSiblingsOnlyCollide) {
  // "Main" twice in the store, and a postoffice named as the local server node.
  zv::reg::setValue(Hive::LocalMachine, kStore, "Postoffices",
                    zv::reg::Value::fromMultiString({"Main", "company", "MAIN", "localhost"}));
  zv::reg::setDword(Hive::LocalMachine, std::string(kStore) + "\\Postoffices\\localhost", "Status", 1);
  Session s;
  // One answer is enough, since only MAIN collides: its key equals that of Main once case is
  // ignored. The first of the two stays, and localhost, after it in the store, is still added.
  Json reply = s(R"({"do":"expand","path":)" + kPostOffices + R"(,"answers":["ok"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(names(at(reply, "children")), (std::vector<std::string>{"Main", "company", "localhost"}));
  ASSERT_EQ(at(reply, "prompts").items.size(), 1u);
  EXPECT_EQ(text(&at(reply, "prompts.0.text")),
            "Postoffice MAIN seems to be a duplicate in your postoffice configuration file so this copy has been ignored");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Warning");
  EXPECT_EQ(text(&at(reply, "prompts.0.answer")), "ok");
  // The server node "localhost" lives under Servers, beside nothing of that key.
  reply = s(R"({"do":"expand","path":["Zelvane Management","Servers"]})");
  EXPECT_EQ(names(at(reply, "children")), (std::vector<std::string>{"localhost"}));
  // An empty list as text: this expansion raised no warning, though a post office with the key
  // localhost exists elsewhere in the tree.
  EXPECT_EQ(text(&at(reply, "prompts")), "[]");

  // A second mailbox row of one key is refused the same way.
  zv::reg::setValue(Hive::LocalMachine, std::string(kStore) + "\\Postoffices\\Main", "Mailboxes",
                    zv::reg::Value::fromMultiString({"postmaster", "alice", "Alice"}));
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  // Without an answer the warning waits; the next request closes it with OK.
  EXPECT_EQ(text(&at(reply, "pending.title")), "Warning");
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + R"(,"answers":["ok"]})");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"postmaster", "alice"}));
  // Two prompts for one duplicate: the warning left waiting, which this request closed, and the
  // one its own selection raised, which took the given answer.
  EXPECT_EQ(promptTexts(reply).size(), 2u);
  EXPECT_EQ(text(&at(reply, "prompts.0.answer")), "ok");
  EXPECT_EQ(std::vector<std::string>{promptTexts(reply)[1]},
            (std::vector<std::string>{"Mailbox entry Alice is duplicated in your configuration store so this has been ignored."}));
}

// The child of Connectors comes from the extension. Its name and key carry the server's name, the
// same text the server node holds in SERVER_NAME.
TEST_F(ConsoleModel, ConsoleExpandsFirstAndTheExtensionReadsServerName) {
  Session s;
  Json reply = s(R"({"do":"expand","path":["Zelvane Management","Servers","localhost","Connectors"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  ASSERT_EQ(at(reply, "children").items.size(), 1u);
  EXPECT_EQ(text(&at(reply, "children.0.name")), "Retrieval on localhost");
  // The key joins the node type and the server name with a tab.
  EXPECT_EQ(text(&at(reply, "children.0.key")), "nodRetrieval\tlocalhost");
  EXPECT_EQ(text(&at(reply, "children.0.type")), "nodRetrieval");
  reply = s(R"({"do":"node","path":["Zelvane Management","Servers","localhost"]})");
  EXPECT_EQ(text(&at(reply, "data.SERVER_NAME")), "localhost");
  // The extension's own node shows its own view.
  reply = s(R"({"do":"select","path":["Zelvane Management","Servers","localhost","Connectors","Retrieval on localhost"]})");
  EXPECT_EQ(text(&at(reply, "view.name")), "lvwRetrieval");
  EXPECT_EQ(text(&at(reply, "view.tag")), "logitems");
}

TEST_F(ConsoleModel, LoadedListHasRowsWithTagsCellsAndStatus) {
  Session s;
  Json reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json& view = at(reply, "view");
  EXPECT_EQ(text(view.member("kind")), "list");
  EXPECT_EQ(text(view.member("name")), "lvwMailboxes");
  EXPECT_EQ(text(view.member("tag")), "mailboxes");
  EXPECT_EQ(names(at(view, "columns"), "text"), (std::vector<std::string>{"Mailbox", "Status", "Quota", "Created"}));
  EXPECT_EQ(names(at(view, "columns"), "key"), (std::vector<std::string>{"t1", "t2", "n3", "d4"}));
  EXPECT_EQ(column(view, 0), (std::vector<std::string>{"postmaster", "alice", "bob"}));
  EXPECT_EQ(column(view, 2), (std::vector<std::string>{"1000", "1900", "Unlimited"}));
  EXPECT_EQ(text(&at(view, "rows.1.tag")), "Main");
  EXPECT_EQ(text(view.member("status")), "3 mailboxes in postoffice Main");
  EXPECT_EQ(text(view.member("description")), "3 object(s)");
  EXPECT_FALSE(at(view, "virtual").boolean);
  // Pages at the edges of the number range: what lies in the list, or nothing.
  const struct {
    const char* page;
    std::vector<std::string> rows;
  } pages[] = {
      {R"("first":2147483647,"count":2)", {}},
      {R"("first":2,"count":2147483647)", {"alice", "bob"}},
      {R"("first":-2147483648,"count":1)", {"postmaster"}},
      {R"("first":1,"count":-2147483648)", {"postmaster", "alice", "bob"}},
  };
  // Rows count from 1. First 2 with count 2147483647 must give alice and bob, although 2 +
  // 2147483647 no longer fits in 32 bits. A first below 1 starts at postmaster, and a negative
  // count gives all rows.
  for (const auto& p : pages) {
    reply = s(R"({"do":"select","path":)" + kMainMailboxes + "," + p.page + "}");
    ASSERT_TRUE(ok(reply)) << p.page << zv::writeJson(reply);
    EXPECT_EQ(column(at(reply, "view"), 0), p.rows) << p.page;
  }
  // One above the largest 32-bit value, one below the smallest, and a number far outside both.
  // These are refused instead of being brought into range.
  for (const char* page : {R"("first":2147483648)", R"("count":-2147483649)", R"("first":1e300)"}) {
    reply = s(R"({"do":"select","path":)" + kMainMailboxes + "," + page + "}");
    EXPECT_FALSE(ok(reply)) << page;
    EXPECT_NE(text(reply.member("error")).find("is a whole number"), std::string::npos) << zv::writeJson(reply);
  }
  // The rows of a node's list include its child nodes.
  reply = s(R"({"do":"select","path":)" + kPostOffices + "}");
  EXPECT_EQ(text(&at(reply, "view.rows.1.key")), "company");
  EXPECT_EQ(text(&at(reply, "view.rows.1.cells")), R"(["company","Enabled"])");
  EXPECT_TRUE(at(reply, "view.rows.1.node").boolean);
}

// Names the sort column in three ways: by its heading Quota, by its key n3 and by its number 1.
// Each request sorts anew, so descending from the second does not carry over into the third.
TEST_F(ConsoleModel, SortingFollowsTheColumnKindsThroughCompareItems) {
  Session s;
  Json reply = s(R"({"do":"select","path":)" + kMainMailboxes + R"(,"sort":{"column":"Quota"}})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // Unlimited is not a number, yet it sorts above the quotas that are.
  EXPECT_EQ(column(at(reply, "view"), 2), (std::vector<std::string>{"1000", "1900", "Unlimited"}));
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + R"(,"sort":{"column":"n3","descending":true}})");
  EXPECT_EQ(column(at(reply, "view"), 2), (std::vector<std::string>{"Unlimited", "1900", "1000"}));
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + R"(,"sort":{"column":1}})");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"alice", "bob", "postmaster"}));
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + R"(,"sort":{"column":"Size"}})");
  EXPECT_FALSE(ok(reply));
  EXPECT_EQ(text(reply.member("error")), "the list has no column \"Size\"");
}

// With 501 rows against a limit of 500 the list turns virtual: the reply has the full count but
// only the rows asked for.
TEST_F(ConsoleModel, VirtualRowsAreAskedOnlyForTheRowsShown) {
  reset({.generatedInBig = 501, .virtualListLimit = 500});
  Session s;
  const std::string big = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","big","Mailboxes"])";
  Json reply = s(R"({"do":"select","path":)" + big + R"(,"first":100,"count":3})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_TRUE(at(reply, "view.virtual").boolean);
  EXPECT_EQ(at(reply, "view.count").integer, 501);
  // The generated names carry their row number, so a start that is off by one would show here as
  // mbx00099 or mbx00101.
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"mbx00100", "mbx00101", "mbx00102"}));
  reply = s(R"({"do":"node","path":)" + big + "}");
  // The test console counts the rows it filled in. 3 means that the other 498 were not asked for.
  EXPECT_EQ(text(&at(reply, "data.ROWS_SERVED")), "3");
  // A row picked by its number gets its data object filled (POSITION_DETAIL).
  reply = s(R"({"do":"verb","path":)" + big + R"(,"rows":[{"index":7}],"verb":"properties"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "sheet.title")), "mbx00007");
  const Json& retrieval = page(at(reply, "sheet"), "POP Retrieval");
  // Opening the sheet leaves this page untouched; the page request below fills it. The reference
  // retrieval ends with that assignment to reply.
  EXPECT_EQ(text(&at(retrieval, "initialised")), "false");
  reply = s(R"({"do":"page","sheet":)" + sheetId(reply) + R"(,"page":"POP Retrieval"})");
  const Json& controls = at(page(at(reply, "sheet"), "POP Retrieval"), "controls");
  EXPECT_EQ(text(control(controls, "lblMailbox")->member("label")), "mbx00007");
  EXPECT_EQ(text(control(controls, "lblPostoffice")->member("label")), "big");

  // Sorting needs the rows to be held, and here only a count is, so the request is refused.
  EXPECT_EQ(text(s(R"({"do":"select","path":)" + big + R"(,"sort":{"column":1}})").member("error")),
            "the list of \"Mailboxes\" is virtual and is not sorted");
  // At the limit the list is loaded.
  reset({.generatedInBig = 497, .virtualListLimit = 500});
  Session again;
  reply = again(R"({"do":"select","path":)" + big + "}");
  EXPECT_FALSE(at(reply, "view.virtual").boolean);
  // 497 is below the limit of 500, so the rows are held, and a request without first and count
  // returns them all.
  EXPECT_EQ(at(reply, "view.rows").items.size(), 497u);
}

TEST_F(ConsoleModel, MenuItemsKeepTheirStatesAndInactiveOnesAreListed) {
  Session s;
  // Writes the state to the store and asks for the menu again, giving each item as its name with
  // on or off. The menu must follow the store without a refresh in between.
  auto serviceMenu = [&](uint32_t state) {
    zv::reg::setDword(Hive::LocalMachine, kStore, "Service State", state);
    Json reply = s(R"({"do":"menu","path":["Zelvane Management","Servers"]})");
    std::vector<std::string> out;
    for (const auto& item : at(reply, "items").items)
      out.push_back(text(item.member("name")) + "=" + (item.member("enabled")->boolean ? "on" : "off"));
    return out;
  };
  using V = std::vector<std::string>;
  // Start is offered for states 1 and 2, stop for 3 and 4, and neither for 7.
  EXPECT_EQ(serviceMenu(1), (V{"mnuStartService=on", "mnuStopService=off"}));
  EXPECT_EQ(serviceMenu(2), (V{"mnuStartService=on", "mnuStopService=off"}));
  EXPECT_EQ(serviceMenu(4), (V{"mnuStartService=off", "mnuStopService=on"}));
  EXPECT_EQ(serviceMenu(3), (V{"mnuStartService=off", "mnuStopService=on"}));
  EXPECT_EQ(serviceMenu(7), (V{"mnuStartService=off", "mnuStopService=off"}));

  Json reply = s(R"({"do":"menu","path":)" + kMainMailboxes + R"(,"rows":["alice"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The whole list is compared as text, so the order of the members and the spacing count as well
  // as the values.
  EXPECT_EQ(text(&at(reply, "items")),
            R"([{"name":"mnuMailboxDisable","caption":"Disable","group":"top","enabled":true,"checked":false},)"
            R"({"name":"mnuMailboxEnable","caption":"Enable","group":"top","enabled":false,"checked":false},)"
            R"({"name":"mnuMailboxSendMessage","caption":"Send email...","group":"top","enabled":true,"checked":false}])");
  // An inactive item stays in the menu, but a click on it is an error and not silently ignored.
  reply = s(R"({"do":"click","path":)" + kMainMailboxes + R"(,"rows":["alice"],"item":"mnuMailboxEnable"})");
  EXPECT_FALSE(ok(reply));
  EXPECT_EQ(text(reply.member("error")), "the menu item \"mnuMailboxEnable\" is inactive");
  reply = s(R"({"do":"click","path":)" + kMainMailboxes + R"(,"rows":["alice"],"item":"mnuMailboxDisable"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  reply = s(R"({"do":"menu","path":)" + kMainMailboxes + R"(,"rows":["alice"]})");
  // Item 1 is Enable and item 0 is Disable: the click has swapped which of the two is active.
  EXPECT_TRUE(at(reply, "items.1.enabled").boolean);
  EXPECT_FALSE(at(reply, "items.0.enabled").boolean);

  // A postoffice node: its own menu and the extension's item, in the groups they went to.
  reply = s(R"({"do":"menu","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices","company"]})");
  std::vector<std::string> groups;
  for (const auto& item : at(reply, "items").items)
    groups.push_back(text(item.member("name")) + "/" + text(item.member("group")));
  EXPECT_EQ(groups, (V{"mnuPostOfficeDisable/top", "mnuPostOfficeEnable/top", "mnuCheckRetrieval/top", "mnuRename/task"}));
  reply = s(R"({"do":"click","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices","company"],"item":"mnuCheckRetrieval","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), (V{"Retrieval for company"}));
}

// Which verbs can run depends on the selection: delete is refused for two rows and allowed for
// one, and then it still asks first.
TEST_F(ConsoleModel, VerbsFollowViewsSelect) {
  Session s;
  Json reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["alice","bob"],"verb":"delete"})");
  EXPECT_FALSE(ok(reply));
  EXPECT_EQ(text(reply.member("error")), "the verb \"delete\" is not enabled for this selection");
  reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["alice"],"verb":"delete","answers":["yes"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.buttons")), "yesno");
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "error");
  EXPECT_EQ(text(&at(reply, "prompts.0.answer")), "yes");
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"postmaster", "bob"}));
  // The answer no must leave bob in place, which the list read after it shows.
  reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["bob"],"verb":"delete","answers":["no"]})");
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"postmaster", "bob"}));
  // Refresh of the postoffices node builds its children again from the store.
  zv::reg::setValue(Hive::LocalMachine, kStore, "Postoffices", zv::reg::Value::fromMultiString({"Main"}));
  reply = s(R"({"do":"verb","path":)" + kPostOffices + R"(,"verb":"refresh"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The store now names only Main, so the node of company must be gone without a new session.
  EXPECT_EQ(names(at(s(R"({"do":"expand","path":)" + kPostOffices + "}"), "children")), (std::vector<std::string>{"Main"}));
}

// Opens the sheet with no row selected, which here makes a new mailbox, fills and applies its
// first page, and checks that the second page and the list both see the result.
TEST_F(ConsoleModel, PagesInitialiseOnFirstShowAndSeeWhatEarlierPagesWrote) {
  Session s;
  Json reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"verb":"properties"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::string id = sheetId(reply);
  EXPECT_EQ(names(at(reply, "sheet.pages"), "title"), (std::vector<std::string>{"General", "Addresses"}));
  EXPECT_TRUE(at(page(at(reply, "sheet"), "General"), "initialised").boolean);
  EXPECT_FALSE(at(page(at(reply, "sheet"), "Addresses"), "initialised").boolean);
  EXPECT_EQ(text(&at(reply, "sheet.pages.0.focus")), "txtMailbox");

  // The value goes into the request as JSON text, so a caller adds the quotes of a string itself.
  auto set = [&](const std::string& control, const std::string& value) {
    return s(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":")" + control + R"(","value":)" + value + "}");
  };
  reply = set("txtMailbox", R"("new bie")");  // the space cannot be typed
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json& general = at(page(at(reply, "sheet"), "General"), "controls");
  EXPECT_EQ(text(control(general, "txtMailbox")->member("value")), "newbie");
  // The logon name follows the mailbox name as it is set, with the post office after the @ sign.
  EXPECT_EQ(text(control(general, "txtPopLogon")->member("value")), "newbie@Main");
  EXPECT_TRUE(at(page(at(reply, "sheet"), "General"), "changed").boolean);
  set("Password:", R"("pa ss")");
  // Apply writes the pages and leaves the sheet open, unlike ok, so the same id serves again
  // below.
  reply = s(R"({"do":"apply","sheet":)" + id + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_TRUE(at(reply, "applied").boolean);
  EXPECT_TRUE(at(reply, "open").boolean);
  reply = s(R"({"do":"page","sheet":)" + id + R"(,"page":"Addresses"})");
  const Json& addresses = at(page(at(reply, "sheet"), "Addresses"), "controls");
  // Addresses is initialised only now, after the apply, and so shows the new name.
  EXPECT_EQ(text(control(addresses, "lblAddress")->member("label")), "newbie@Main.example");
  // A key the sheet did not seed reads empty (and is added).
  EXPECT_EQ(text(control(addresses, "lblDomain")->member("label")), "[]");
  // The space in the typed password was dropped as in the mailbox name. The fallback text tells a
  // missing value from an empty one.
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, std::string(kStore) + "\\Postoffices\\Main\\Mailboxes\\newbie", "Password")
                .value_or("<none>"),
            "pass");
  // The page told the console: the Mailboxes list shows the new mailbox.
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"postmaster", "alice", "bob", "newbie"}));
}

TEST_F(ConsoleModel, RefusedApplyKeepsTheSheetOpenAndUnchangedOkWritesNothing) {
  Session s;
  Json reply = s(R"({"do":"activate","path":)" + kMainMailboxes + R"(,"rows":["alice"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::string id = sheetId(reply);
  // A single mailbox gets four pages, where the sheet opened without a row has two.
  EXPECT_EQ(names(at(reply, "sheet.pages"), "title"),
            (std::vector<std::string>{"General", "Addresses", "Controls", "POP Retrieval"}));
  const Json& general = at(page(at(reply, "sheet"), "General"), "controls");
  // The stored password never leaves the host.
  EXPECT_EQ(text(control(general, "txtPassword")->member("value")), "<password set>");
  EXPECT_EQ(zv::writeJson(reply).find("stored-alice-secret"), std::string::npos);

  // A snapshot of the store as text; comparing it later shows a change anywhere in the store, not
  // just to alice.
  std::string before = consoletest::storeText();
  reply = s(R"({"do":"ok","sheet":)" + id + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // With nothing changed, ok still reports applied and closes the sheet, though the store stays
  // the same.
  EXPECT_TRUE(at(reply, "applied").boolean);
  EXPECT_FALSE(at(reply, "open").boolean);
  EXPECT_EQ(consoletest::storeText(), before);
  // The id ended with the sheet, so a later apply on it fails.
  EXPECT_FALSE(ok(s(R"({"do":"apply","sheet":)" + id + "}")));

  reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["alice"],"verb":"properties"})");
  id = sheetId(reply);
  s(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtMaxSize","value":"0"})");
  // The marker sends back "unchanged".
  s(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtPassword","value":"<password set>"})");
  reply = s(R"({"do":"ok","sheet":)" + id + R"(,"answers":["ok"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_FALSE(at(reply, "applied").boolean);
  EXPECT_TRUE(at(reply, "open").boolean);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"The mailbox quota must be greater than zero."}));
  // The refused page keeps its changed mark and moves the focus to the quota field, so the user
  // can go on from there.
  EXPECT_TRUE(at(page(at(reply, "sheet"), "General"), "changed").boolean);
  EXPECT_EQ(text(&at(page(at(reply, "sheet"), "General"), "focus")), "txtMaxSize");
  EXPECT_EQ(consoletest::storeText(), before);
  // The letter is dropped, so 5a5 becomes 55, and this value passes the check that refused 0.
  s(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtMaxSize","value":"5a5"})");
  reply = s(R"({"do":"ok","sheet":)" + id + "}");
  EXPECT_TRUE(at(reply, "applied").boolean);
  std::string key = std::string(kStore) + "\\Postoffices\\Main\\Mailboxes\\alice";
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Limit").value_or(0), 55u);
  // The marker sent for the password counted as no change, so the stored one is still there after
  // the limit was written.
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, key, "Password").value_or(""), "stored-alice-secret");
}

TEST_F(ConsoleModel, ApplyRunsEveryInitialisedPageInTabOrder) {
  Session s;
  // Reads a counter that the test console keeps in the machine node's data, asking anew at each
  // call.
  auto writes = [&] { return text(&at(s(R"({"do":"node","path":)" + kMachine + "}"), "data.SETTINGS_WRITES")); };
  Json reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"configuration"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  std::string id = sheetId(reply);
  EXPECT_EQ(at(reply, "sheet.pages").items.size(), 8u);
  EXPECT_EQ(at(reply, "sheet.pages.0.controls").items.size(), 30u);
  std::string start = writes();
  EXPECT_TRUE(at(s(R"({"do":"apply","sheet":)" + id + "}"), "applied").boolean);
  EXPECT_EQ(writes(), start);
  // Showing Page 3 initialises it without changing it; the two changes that follow are both made
  // on Page 1.
  s(R"({"do":"page","sheet":)" + id + R"(,"page":"Page 3"})");
  s(R"({"do":"set","sheet":)" + id + R"(,"page":"Page 1","control":"Setting 1.2:","value":"x"})");
  s(R"({"do":"press","sheet":)" + id + R"(,"page":"Page 1","control":"chkSetting4"})");
  reply = s(R"({"do":"ok","sheet":)" + id + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_FALSE(at(reply, "open").boolean);
  // Pages 1 and 3 have been initialised, and the counter must rise by 2. An empty start counts as
  // 0, so it would end at 2.
  EXPECT_EQ(writes(), std::to_string(std::stoi(start.empty() ? "0" : start) + 2));
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"configuration"})");
  const Json& first = at(reply, "sheet.pages.0.controls");
  EXPECT_EQ(text(control(first, "txtSetting2")->member("value")), "x");
  EXPECT_EQ(text(control(first, "chkSetting4")->member("value")), "1");
}

// Sends all answers at once. A form whose OK is refused comes up again and takes the next answer,
// so the three answers serve the form, its message box and the form once more.
TEST_F(ConsoleModel, FormAnswersAreUsedInOrderAndARefusedOkTakesTheNext) {
  Session s;
  s(R"({"do":"expand","path":)" + kPostOffices + "}");
  // The first answer gives passwords that differ, the second closes the resulting message, and the
  // third presses the button by its caption OK instead of its name cmdOK.
  Json reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"createpostoffice","answers":[)"
                 R"({"set":{"txtPostOffice":"sales","txtPassword":"one","txtConfirmPassword":"two"},"press":"cmdOK"},)"
                 R"("ok",)"
                 R"({"set":{"txtPassword":"secret1","txtConfirmPassword":"secret1"},"press":"OK"}]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const auto& prompts = at(reply, "prompts").items;
  ASSERT_EQ(prompts.size(), 3u) << zv::writeJson(reply);
  EXPECT_EQ(text(prompts[0].member("kind")), "form");
  EXPECT_EQ(text(&at(prompts[0], "form.title")), "New Post Office");
  EXPECT_EQ(text(prompts[1].member("text")), "Your passwords need to match.");
  // The name typed the first time is still in the form, so the third answer need only give the
  // passwords.
  EXPECT_EQ(text(&at(prompts[2], "form.controls.1.value")), "sales");
  EXPECT_EQ(text(&at(prompts[2], "form.controls.2.value")), "");  // emptied by the failed check
  EXPECT_FALSE(reply.member("pending"));
  EXPECT_EQ(names(at(s(R"({"do":"expand","path":)" + kPostOffices + "}"), "children")),
            (std::vector<std::string>{"Main", "company", "sales"}));
  // The typed passwords are not written back in any reply.
  EXPECT_EQ(zv::writeJson(reply).find("secret1"), std::string::npos);
}

// Leaves prompts unanswered on purpose. A waiting prompt takes an answer request, and a form also
// takes set and press; a different request closes it first with its cancelling choice.
TEST_F(ConsoleModel, PendingPromptsTakeAnswersAndOtherRequestsCancelThem) {
  Session s;
  Json reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["alice"],"verb":"delete"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "pending.kind")), "message");
  EXPECT_EQ(text(&at(reply, "pending.buttons")), "yesno");
  // A waiting prompt is listed under pending only; it moves to prompts once it has its answer.
  EXPECT_EQ(text(&at(reply, "prompts")), "[]");
  // An answer that is not one of the buttons is refused, and the prompt goes on waiting.
  reply = s(R"({"do":"answer","answer":"maybe"})");
  EXPECT_FALSE(ok(reply));
  EXPECT_EQ(text(reply.member("error")), "the answer \"maybe\" does not fit a message box with the buttons yesno");
  EXPECT_EQ(text(&at(reply, "pending.kind")), "message");
  reply = s(R"({"do":"answer","answer":"yes"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "prompts.0.answer")), "yes");
  EXPECT_FALSE(reply.member("pending"));
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"postmaster", "bob"}));

  // A request that is not an answer closes the waiting prompt with No.
  reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["bob"],"verb":"delete"})");
  EXPECT_TRUE(reply.member("pending"));
  reply = s(R"({"do":"select","path":)" + kMainMailboxes + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // Delete asks yes or no, so its cancelling choice is no: bob stays, and the select then runs as
  // usual.
  EXPECT_EQ(text(&at(reply, "prompts.0.answer")), "no");
  EXPECT_EQ(column(at(reply, "view"), 0), (std::vector<std::string>{"postmaster", "bob"}));
  EXPECT_FALSE(ok(s(R"({"do":"answer","answer":"yes"})")));

  // A waiting form takes set and press step by step; its own prompts come as usual.
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"createpostoffice"})");
  ASSERT_EQ(text(&at(reply, "pending.kind")), "form");
  std::string form = text(&at(reply, "pending.form.id"));
  reply = s(R"({"do":"set","form":)" + form + R"(,"control":"txtPostOffice","value":"new.po"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "form.controls.1.value")), "new.po");
  reply = s(R"({"do":"press","form":)" + form + R"(,"control":"cmdOK"})");
  // A prompt raised by the form's own handler lies on top of it; once that is answered, the form
  // is the waiting one again.
  EXPECT_EQ(text(&at(reply, "pending.text")), "You need to enter a password.");
  reply = s(R"({"do":"answer","answer":"ok"})");
  EXPECT_EQ(text(&at(reply, "pending.kind")), "form");
  // A wrong control name is an error but does not close the form, unlike the wrong form id in the
  // next request.
  EXPECT_FALSE(ok(s(R"({"do":"set","form":)" + form + R"(,"control":"txtNothing","value":"x"})")));
  reply = s(R"({"do":"set","form":999,"control":"txtPostOffice","value":"x"})");
  EXPECT_EQ(text(&at(reply, "prompts.0.answer")), "cancel");  // the form was closed first
  EXPECT_FALSE(ok(reply));
  EXPECT_FALSE(s(R"({"do":"tree"})").member("pending"));
}

TEST_F(ConsoleModel, ControlsOfEveryKindTakeWhatTheirUserCouldGive) {
  Session s;
  Json reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["bob"],"verb":"properties"})");
  std::string id = sheetId(reply);
  // The last parameter holds further members of the request and starts with a comma, or is empty.
  auto act = [&](const std::string& what, const std::string& control, const std::string& extra) {
    return s(R"({"do":")" + what + R"(","sheet":)" + id + R"(,"page":"Controls","control":")" + control + "\"" + extra + "}");
  };
  auto value = [&](const Json& reply, const std::string& name) {
    return text(control(at(page(at(reply, "sheet"), "Controls"), "controls"), name)->member("value"));
  };
  reply = act("set", "optDelete", R"(,"value":"All")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(value(reply, "optDelete"), "All");
  EXPECT_TRUE(at(page(at(reply, "sheet"), "Controls"), "changed").boolean);
  reply = act("set", "lstFolders", R"(,"value":["Inbox","Drafts"])");
  EXPECT_EQ(value(reply, "lstFolders"), R"(["Inbox","Drafts"])");
  reply = act("set", "lstServices", R"(,"value":["IMAP","SMTP"])");
  EXPECT_EQ(value(reply, "lstServices"), R"(["IMAP","SMTP"])");
  // The label shows how many services are checked, so the page has reacted to the set: IMAP and
  // SMTP make 2.
  EXPECT_EQ(text(control(at(page(at(reply, "sheet"), "Controls"), "controls"), "lblChecks")->member("label")), "2");
  reply = act("set", "cboServer", R"(,"value":"other.example.org")");
  EXPECT_EQ(value(reply, "cboServer"), "other.example.org");
  // Not a full date, and there is no month 13. The next value is a real day, as 2024 is a leap
  // year.
  reply = act("set", "dtpBefore", R"(,"value":"2024-13")");
  EXPECT_FALSE(ok(reply));
  reply = act("set", "dtpBefore", R"(,"value":"2024-02-29")");
  EXPECT_EQ(value(reply, "dtpBefore"), "2024-02-29");
  act("set", "txtNotes", R"(,"value":"Dear ,\r\nhello")");
  act("set", "txtNotes", R"(,"value":{"caret":5})");
  // The word Dear and its space are 5 characters, so caret 5 lies just before the comma, and the
  // name goes in there. The button is found by its caption.
  reply = act("press", "Insert name", "");
  EXPECT_EQ(value(reply, "txtNotes"), "Dear %NAME%,\r\nhello");
  reply = act("set", "lvwRules", R"(,"value":["r2"])");
  EXPECT_EQ(text(&at(*control(at(page(at(reply, "sheet"), "Controls"), "controls"), "lvwRules"), "rows.1.checked")), "true");
  reply = act("activate", "lstFolders", R"(,"rows":["Sent"],"answers":["ok"])");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Folder Sent"}));
  // Tree rows hold their children in turn; this is the first child of the first row.
  EXPECT_EQ(text(&at(*control(at(page(at(reply, "sheet"), "Controls"), "controls"), "trvFolders"), "rows.0.children.0.key")),
            "inbox/work");
  struct Refusal {
    std::string what, control, extra, error;
  } refusals[] = {
      {"set", "cmdHidden", R"(,"value":"x")", "the control \"cmdHidden\" is not shown"},
      {"press", "cmdOff", "", "the control \"cmdOff\" is disabled"},
      {"set", "optDelete", R"(,"value":"Sometimes")", "the control \"optDelete\" has no entry \"Sometimes\""},
      {"set", "barUsage", R"(,"value":"3")", "the control \"barUsage\" cannot be set"},
      {"press", "lstFolders", "", "the control \"lstFolders\" cannot be pressed"},
      {"set", "txtNothing", R"(,"value":"x")", "the page \"Controls\" has no control \"txtNothing\""},
  };
  for (const auto& r : refusals) {
    reply = act(r.what, r.control, r.extra);
    EXPECT_FALSE(ok(reply)) << r.control;
    EXPECT_EQ(text(reply.member("error")), r.error);
  }
  reply = s(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtMailbox","value":"x"})");
  // The sheet is for an existing mailbox, whose name is locked; on the sheet for a new one the
  // same control could be set.
  EXPECT_EQ(text(reply.member("error")), "the control \"txtMailbox\" is locked");
}

// An option group can be set by its own name with an entry's text, or through one of its buttons
// with 1 or a press. Both ways must leave the group and its buttons in step.
TEST_F(ConsoleModel, AnOptionButtonIsChosenByItsOwnNameBesideItsGroup) {
  Session s;
  std::string id = sheetId(s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"rows":["bob"],"verb":"properties"})"));
  auto act = [&](const std::string& what, const std::string& control, const std::string& extra) {
    return s(R"({"do":")" + what + R"(","sheet":)" + id + R"(,"page":"Controls","control":")" + control + "\"" + extra + "}");
  };
  auto value = [&](const Json& reply, const std::string& name) {
    const Json* found = control(at(page(at(reply, "sheet"), "Controls"), "controls"), name);
    return found ? text(found->member("value")) : "(none)";
  };
  Json reply = act("set", "optBefore", R"(,"value":"1")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(value(reply, "optDelete"), "Before date");
  // The three values side by side: only the middle button, optBefore, is chosen, hence 010.
  EXPECT_EQ(value(reply, "optOlder") + value(reply, "optBefore") + value(reply, "optAll"), "010");
  EXPECT_EQ(text(control(at(page(at(reply, "sheet"), "Controls"), "controls"), "optAll")->member("group")), "optDelete");
  EXPECT_TRUE(at(page(at(reply, "sheet"), "Controls"), "changed").boolean);
  // 0 leaves a button that is not chosen as it is; a press chooses it.
  reply = act("set", "optAll", R"(,"value":"0")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(value(reply, "optDelete"), "Before date");
  reply = act("press", "optAll", "");
  EXPECT_EQ(value(reply, "optDelete"), "All");
  // The group still takes an entry's text.
  reply = act("set", "optDelete", R"(,"value":"Older than")");
  // Choosing by the group's text also turns on the matching button. The refusals below rely on
  // optOlder being the chosen one.
  EXPECT_EQ(value(reply, "optOlder"), "1");
  struct Refusal {
    std::string value, error;
  } refusals[] = {
      {R"("0")", "the option button \"optOlder\" is left by choosing another of \"optDelete\""},
      {R"("Older than")", "the option button \"optOlder\" takes 1 (or 0)"},
  };
  for (const auto& r : refusals) {
    // A chosen button cannot be cleared with 0, since the group would be left without a choice,
    // and entry text is taken by the group only.
    reply = act("set", "optOlder", ",\"value\":" + r.value);
    EXPECT_FALSE(ok(reply)) << r.value;
    EXPECT_EQ(text(reply.member("error")), r.error);
  }
}

TEST_F(ConsoleModel, TheUiPortsOtherPrompts) {
  Session s;
  std::string logs = zv::home::logDirectory();
  zv::path::createDirectories(logs);
  {
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the first request reads them.
    std::ofstream(logs + "/POC-Debug-20240101.log") << "first line\nsecond line\n";
    std::ofstream(logs + "/report.htm") << "<p>report</p>";
    std::ofstream(logs + "/users.txt") << "a\nb\nc\n";
  }
  const std::string logsPath = R"(["Zelvane Management","Duzozuvez Uvezadi","Logs"])";
  Json reply = s(R"({"do":"activate","path":)" + logsPath + R"(,"rows":["POC-Debug-20240101.log"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // No answer was sent, and yet the prompt is under prompts and not pending, as a view only shows
  // text.
  EXPECT_EQ(text(&at(reply, "prompts.0.kind")), "view");
  EXPECT_EQ(text(&at(reply, "prompts.0.text")), "first line\nsecond line\n");
  reply = s(R"({"do":"select","path":["Zelvane Management","Duzozuvez Uvezadi","Report"]})");
  EXPECT_EQ(text(&at(reply, "view.kind")), "url");
  EXPECT_EQ(text(&at(reply, "view.html")), "<p>report</p>");
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"runcheck","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"The check ended with code 0"}));
  // The file prompt is answered with a path as text. It goes into the JSON unescaped, so the log
  // directory's path may hold no quote or backslash.
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"importlist","answers":[{"text":")" + logs + R"(/users.txt"},"ok"]})");
  EXPECT_EQ(text(&at(reply, "prompts.0.kind")), "file");
  EXPECT_EQ(text(&at(reply, "prompts.1.text")), "3 lines in users.txt");
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"booksonline"})");
  EXPECT_EQ(text(&at(reply, "help")), R"(["zvhelp.chm::/zelvane.htm"])");
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"onlinesupport"})");
  EXPECT_EQ(text(reply.member("address")), "https://support.example.org/");
  const std::string company = R"(["Zelvane Management","Duzozuvez Uvezadi","Post Offices","company"])";
  // This task is named by its text. The answer 77 replaces the default of 1024, and ok closes the
  // message after it.
  reply = s(R"({"do":"task","path":)" + company + R"(,"task":"Set Quota","answers":[{"text":"77"},"ok"]})");
  EXPECT_EQ(text(&at(reply, "prompts.0.kind")), "input");
  EXPECT_EQ(text(&at(reply, "prompts.0.default")), "1024");
  EXPECT_EQ(text(&at(reply, "prompts.1.text")), "Quotas set to 77");
  reply = s(R"({"do":"task","path":)" + company + R"(,"task":"Set Quota","answers":["cancel"]})");
  // Cancelling ends the task: the input box is the only prompt, and no message about quotas
  // follows.
  EXPECT_EQ(at(reply, "prompts").items.size(), 1u);
  reply = s(R"({"do":"click","path":)" + company + R"(,"item":"mnuRename","answers":[{"text":"firm"}]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(names(at(s(R"({"do":"expand","path":)" + kPostOffices + "}"), "children")),
            (std::vector<std::string>{"Main", "firm"}));
}

TEST_F(ConsoleModel, BadRequestsSayWhatIsUnknown) {
  Session s;
  struct Case {
    std::string request, error;
  } cases[] = {
      {R"({"do":"fly"})", "unknown do \"fly\""},
      {R"({"path":[]})", "the request names no \"do\""},
      {R"([1,2])", "a request is a JSON object"},
      {R"({"do":"select","path":["Nowhere"]})",
       "no node \"Nowhere\" at the top (the top node is \"Zelvane Management\")"},
      {R"({"do":"select","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices","Gone"]})",
       "no node \"Gone\" under Zelvane Management / Duzozuvez Uvezadi / Post Offices"},
      {R"({"do":"select"})", "the request has no \"path\""},
      {R"({"do":"menu","path":)" + kMainMailboxes + R"(,"rows":["carol"]})", "no row \"carol\" in the list of \"Mailboxes\""},
      {R"({"do":"click","path":)" + kMainMailboxes + R"(,"rows":["alice"],"item":"mnuFly"})",
       "no menu item \"mnuFly\" for this selection"},
      {R"({"do":"task","path":)" + kMachine + R"(,"task":"CreatePostoffice"})",
       "no task \"CreatePostoffice\" on the taskpad of \"Duzozuvez Uvezadi\""},
      {R"({"do":"page","sheet":77,"page":"General"})", "no open sheet 77"},
      {R"({"do":"verb","path":)" + kMainMailboxes + R"(,"verb":"explode"})", "unknown verb \"explode\" (delete, refresh, properties)"},
      {R"({"do":"answer","answer":"ok"})", "no prompt waits for an answer"},
      {R"({"do":"tree","answers":"yes"})", "\"answers\" is a list"},
  };
  // One session serves the whole table, so a bad request may not upset the next. CreatePostoffice
  // fails because task keys are matched with case; the key in use is createpostoffice.
  for (const auto& c : cases) {
    Json reply = s(c.request);
    EXPECT_FALSE(ok(reply)) << c.request;
    EXPECT_EQ(text(reply.member("error")), c.error) << c.request;
    // A failed reply has the prompts member too, so a front end can read it in the same way.
    EXPECT_TRUE(reply.member("prompts")) << c.request;
  }
  // Opened without a row, so the sheet bears the node's name, Mailboxes, which the error below
  // repeats.
  Json reply = s(R"({"do":"verb","path":)" + kMainMailboxes + R"(,"verb":"properties"})");
  std::string id = sheetId(reply);
  reply = s(R"({"do":"set","sheet":)" + id + R"(,"page":"Nope","control":"txtMailbox","value":"x"})");
  EXPECT_EQ(text(reply.member("error")), "the sheet \"Mailboxes\" has no page \"Nope\"");
  reply = s(R"({"do":"set","sheet":)" + id + R"(,"page":"General","control":"txtFly","value":"x"})");
  EXPECT_EQ(text(reply.member("error")), "the page \"General\" has no control \"txtFly\"");
}

// The host is set before the path to Main is first walked, and it then shows up after the tab in
// the node's data.
TEST_F(ConsoleModel, HostRequestSetsTheConsolesCurrentHost) {
  Session s;
  Json reply = s(R"({"do":"host","name":"mail.example.org"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(reply.member("host")), "mail.example.org");
  reply = s(R"({"do":"node","path":["Zelvane Management","Duzozuvez Uvezadi","Post Offices","Main"]})");
  EXPECT_EQ(text(&at(reply, "data.POSTOFFICE_NAME")), "Main\tmail.example.org");
}

}  // namespace

namespace {

// An exception that a handler lets out does not fail the request: the reply is ok and lists the
// event, the error number and the text under faults.
TEST_F(ConsoleModel, AnEscapedHandlerErrorIsAFaultAndTheSessionGoesOn) {
  Session s;
  Json reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"brokentask"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(reply.member("faults")), R"(["ResultViews_TaskClick: (91) Object variable not set"])");
  EXPECT_TRUE(ok(s(R"({"do":"tree"})")));
}

// While its timer runs, a form is only shown and ticks on; it asks for an answer once the timer
// has stopped. The first task ends without asking, the second leaves its form waiting.
TEST_F(ConsoleModel, AFormTicksWhileItsTimerRunsAndIsAskedOnceItStops) {
  Session s;
  // The one answer is for the message at the end, not for the form.
  Json reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"startservice","answers":["ok"]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The form its timer drives is reported as shown, with no answer; then what it said.
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"", "The service started after 3 checks"}));
  EXPECT_EQ(text(&at(reply, "prompts.0.kind")), "form");
  // A null answer tells a form that was only shown from one that was answered.
  EXPECT_EQ(at(reply, "prompts.0.answer").kind, Json::Kind::Null);
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Service Control");
  reply = s(R"({"do":"task","path":)" + kMachine + R"(,"task":"watchservice"})");
  ASSERT_EQ(text(&at(reply, "pending.kind")), "form");
  const Json& controls = at(reply, "pending.form.controls");
  EXPECT_EQ(text(control(controls, "barProgress")->member("value")), "4");
  // A timer has nothing to show, so it is not among the controls.
  EXPECT_EQ(control(controls, "tmrTimer"), nullptr);
  // The id is read from reply before the assignment replaces it, and the button is named by its
  // caption.
  reply = s(R"({"do":"press","form":)" + text(&at(reply, "pending.form.id")) + R"(,"control":"Close"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_FALSE(reply.member("pending"));
}

// The model without the session's thread: what the tests of the console's pages
// drive with a scripted Ui.
TEST_F(ConsoleModel, TheModelRunsOnOneThreadWithAScriptedUi) {
  using namespace zv::console;
  ScriptedUi ui;
  RegisteredSnapIns snapIns;
  Console console(ui, snapIns);
  // The console is built on the ui, so the ui can be told of the console only afterwards; this is
  // done before Load.
  ui.attach(&console);
  console.Load();
  ScopeItem& mailboxes = console.Resolve({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "Main", "Mailboxes"});
  console.Select(mailboxes);
  // Reads the rows from the view at each call, so it sees deletions made since the last one.
  auto rows = [&] {
    std::vector<std::string> out;
    for (const auto& row : console.Rows(*mailboxes.resultView())) out.push_back(row->key());
    return out;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"postmaster", "alice", "bob"}));
  // Queued before the verb runs, since the prompt is answered at once and no later request can
  // bring an answer.
  ui.answer(Json::fromText("yes"));
  Selection alice = console.SelectRows(mailboxes, {{"alice"}});
  EXPECT_TRUE(alice.verbs.enabled(Verb::Delete));
  console.RunVerb(alice, Verb::Delete);
  // No session loop runs here, so the test itself runs the posted work before it looks at the
  // rows.
  console.runPosted();
  EXPECT_EQ(rows(), (std::vector<std::string>{"postmaster", "bob"}));
  // Out of answers: the cancel choice (No), counted as unanswered.
  Selection bob = console.SelectRows(mailboxes, {{"bob"}});
  console.RunVerb(bob, Verb::Delete);
  EXPECT_EQ(ui.unanswered(), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"postmaster", "bob"}));
  auto prompts = ui.takePrompts();
  // Both questions are recorded in the order they were asked, the unanswered one too.
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(text(prompts[0].member("answer")), "yes");
  EXPECT_EQ(text(prompts[1].member("answer")), "no");
  EXPECT_TRUE(console.takeFaults().empty());
}

}  // namespace
