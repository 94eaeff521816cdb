// Attaching, with a console of the test's own whose nodes carry the
// console's node types under other names or without SERVER_NAME: the
// extensions that test their parent's name add nothing there, the others
// add their node; a node without a server administers this machine. And a
// zelvane-admin script transcript over the real console.
#include <gtest/gtest.h>

#include "admin/console/console_node_types.h"
#include "admin/services/tests/extension_test_support.h"
#include "platform/console/snapin_catalog.h"

namespace svctest {
namespace {

namespace nt = zv::console::nodetypes;
using zv::console::ExtensionKind;
using zv::console::ScopeItem;
using zv::console::SnapIn;

// The same identifier is the console's id and the snap-in's own guid, which is how
// Provider::create recognises a request for the test console. The root node has an id of its own,
// ending in 72 instead of 71.
constexpr char kAttachConsole[] = "{2D6C9E1A-5B7F-4C3D-8E2A-9F1B0C4D6E71}";

// A small console tree: one static root and three children. Requests address a node by its display
// name, such as "Elsewhere", while the code here tells nodes apart by the declared name, such as
// "nodOddConnectors". The guid of a child is the real console's node type, so extensions
// registered for that type are offered the node.
class AttachConsole : public SnapIn {
 public:
  AttachConsole() : SnapIn({.guid = kAttachConsole, .name = "Attach Test", .standalone = true}) {
    DeclareStaticNode({.name = "Root", .guid = "{2D6C9E1A-5B7F-4C3D-8E2A-9F1B0C4D6E72}", .displayName = "Attach Test",
                       .children = {"nodOddConnectors", "nodOddServices", "nodBareAgents"}, .hasChildren = true});
    DeclareNodeType({.name = "nodOddConnectors", .guid = nt::kConnectors, .displayName = "Elsewhere",
                     .hasChildren = true});
    DeclareNodeType({.name = "nodOddServices", .guid = nt::kServices, .displayName = "services", .hasChildren = true});
    DeclareNodeType({.name = "nodBareAgents", .guid = nt::kAgents, .displayName = "Agents", .hasChildren = true});
  }
  // Runs when a node is expanded. The two odd nodes receive the server name "mail7", which later
  // shows after the tab in the keys of their children. "nodBareAgents" is left without one, and
  // its child's key therefore ends at the tab.
  void ScopeItems_Expand(ScopeItem& item) override {
    if (item.key() != "nodBareAgents") item.data.SetData("mail7", nt::kServerName);
  }
};

// Answers for the test console itself and hands other guids, and the lookup of extensions, to the
// registered snap-ins. The extensions under test are thus the real ones and only their parent
// nodes are made up. Both guids go through keyForm before they are compared.
class Provider : public zv::console::SnapInProvider {
 public:
  std::string consoleGuid() override { return kAttachConsole; }
  std::unique_ptr<SnapIn> create(std::string_view guid, std::string& why) override {
    if (zv::console::keyForm(guid) == zv::console::keyForm(kAttachConsole)) return std::make_unique<AttachConsole>();
    return registered_.create(guid, why);
  }
  std::vector<std::string> extensionsOf(std::string_view type, ExtensionKind kind) override {
    return registered_.extensionsOf(type, kind);
  }

 private:
  zv::console::RegisteredSnapIns registered_;
};

class Attach : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLogs();
    zv::console::ConsoleHost::Options options;
    options.provider = std::make_unique<Provider>();
    host_ = std::make_unique<zv::console::ConsoleHost>(std::move(options));
    dispatcher_ = std::make_unique<zv::console::RequestDispatcher>(*host_);
  }
  Json request(const std::string& line) { return dispatcher_->handle(*zv::parseJson(line)); }
  // Expands a node directly below the root and returns the keys of its children. Three "ok"
  // answers are sent along because "Elsewhere" brings up three messages. The whole reply stays in
  // last_, so a test must call this before it reads the prompts.
  std::vector<std::string> children(const std::string& node) {
    Json reply = request(R"({"do":"expand","answers":["ok","ok","ok"],"path":["Attach Test",)" + quoted(node) + "]}");
    last_ = reply;
    std::vector<std::string> out;
    for (const auto& child : at(reply, "children").items) out.push_back(text(child.member("key")));
    return out;
  }
  std::unique_ptr<zv::console::ConsoleHost> host_;
  // Built over *host_ and declared after it, so it is destroyed before the host.
  std::unique_ptr<zv::console::RequestDispatcher> dispatcher_;
  Json last_;
};

TEST_F(Attach, ANodeOfAnotherNameGetsNoNodeOfTheExtensionsThatTestIt) {
  EXPECT_EQ(children("Elsewhere"), (std::vector<std::string>{}));
  // The postoffice, SMTP and POP retrieval connectors' extensions all test it.
  EXPECT_EQ(promptTexts(last_), (std::vector<std::string>(3, "Trying to add extension to incorrect ScopeNode: Elsewhere")));
  // The comparison is exact: HTTPMail refuses "services", POP and IMAP test nothing.
  EXPECT_EQ(children("services"), (std::vector<std::string>{"nodPOPS\tmail7", "nodIMAP\tmail7"}));
  EXPECT_EQ(promptTexts(last_), (std::vector<std::string>{"Trying to add extension to incorrect ScopeNode: services"}));
  // The message text does not say which extension refused, so the title of the box is checked for
  // that.
  EXPECT_EQ(text(&at(last_, "prompts.0.title")), "ZVAdminHTTPMail");
}

TEST_F(Attach, WithoutAServerNameTheNodeAdministersThisMachine) {
  EXPECT_EQ(children("Agents"), (std::vector<std::string>{"nodMTA\t"}));
  EXPECT_EQ(promptTexts(last_), (std::vector<std::string>{}));
  Json node = request(R"({"do":"node","path":["Attach Test","Agents","MTA"]})");
  EXPECT_EQ(text(&at(node, "data.SERVER_NAME")), "");
  // Its lists read this machine's folders.
  writeFile(freshLogs().mta + "/MTA-Debug-9.log", "x");
  Json reply = request(R"({"do":"select","path":["Attach Test","Agents","MTA","Logs","Debug"]})");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"MTA-Debug-9.log"}));
}

// Four request lines run through one script session. The activate line carries no answers, so the
// details form is left pending in reply 1. The third line presses its Close button and must leave
// nothing pending, after which the menu request is served.
TEST(Script, TheQueueAndItsDetailsOverZelvaneAdminScript) {
  freshLogs();
  const std::string outgoing = treetest::store().queues + "/SF/Outgoing";
  treetest::queueItem(outgoing, "C3.MAI", "Sender=[SMTP:a@example.org]\r\nRetries=1\r\n", "msg");
  const std::string node = serverPath({"Connectors", "Postoffice", "Queues", "Outbound"});
  auto run = consoletest::runScript(R"({"do":"select","path":)" + node + "}\n" + R"({"do":"activate","path":)" + node +
                                    R"(,"rows":["C3.MAI"]})" + "\n" + R"({"do":"answer","answer":{"press":"cmdClose"}})" +
                                    "\n" + R"({"do":"menu","path":)" + serverPath({"Agents", "MTA"}) + "}\n");
  EXPECT_EQ(run.exitCode, 0);
  // An assertion that ends the test here, since the replies are indexed from 0 to 3 below.
  ASSERT_EQ(run.replies.size(), 4u) << run.output;
  auto select = zv::parseJson(run.replies[0]);
  EXPECT_EQ(column(*select), (std::vector<std::string>{"C3.MAI"}));
  auto details = zv::parseJson(run.replies[1]);
  ASSERT_TRUE(details && details->member("pending")) << run.replies[1];
  EXPECT_EQ(text(formControl(*details->member("pending")->member("form"), "txtSender")->member("value")),
            "[SMTP:a@example.org]");
  auto closed = zv::parseJson(run.replies[2]);
  EXPECT_FALSE(closed->member("pending")) << run.replies[2];
  // The MTA is no service of this machine: its menu stays as it was.
  auto menu = zv::parseJson(run.replies[3]);
  EXPECT_EQ(treetest::menuStates(*menu), (std::vector<std::string>{"mnuStartService", "mnuStopService"}));
}

}  // namespace
}  // namespace svctest
