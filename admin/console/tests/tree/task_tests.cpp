// The taskpads, double-clicks on rows, the agents' commands, refresh and the
// Diagnose node.
#include <gtest/gtest.h>

#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console/console_model.h"
#include "platform/home.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

// Runs tasks, double-clicks and menu items through the console and checks what comes back as
// prompts, or what changed in the registry, the files and the tree. Dialogs cannot wait for a user
// here, so requests that open one carry their replies in "answers", used up in the order in which
// the prompts appear.
class Tasks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come first: it empties the store's root and sets store().root, from which the
    // temporary folder below is made.
    freshStore();
    // The diagnostic report's folder, the system's temporary one.
    tmp_ = store().root + "/tmp";
    testsupport::MakeFolder(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  // The environment belongs to the whole process, so a TMPDIR left set would send later tests to
  // this test's folder.
  void TearDown() override { unsetenv("TMPDIR"); }
  // Picks the form out of the numbered prompt: prompt 1 reads "prompts.1.form.name".
  static std::string formName(const Json& reply, size_t prompt = 0) {
    return text(&at(reply, "prompts." + std::to_string(prompt) + ".form.name"));
  }
  // Unlike activate(), this does not select the node first. The answers are raw JSON text, and the
  // default cancels the first dialog, which is enough for tests that only want to know which form
  // opened.
  Json task(const std::string& node, const std::string& key, const std::string& answers = R"(["cancel"])") {
    return console_(R"({"do":"task","path":)" + node + R"(,"task":)" + quoted(key) + R"(,"answers":)" + answers + "}");
  }
  // Selects the node so that its list is showing, then double-clicks the row and cancels the
  // dialog that opens.
  Json activate(const std::string& node, const std::string& row) {
    console_(R"({"do":"select","path":)" + node + "}");
    return console_(R"({"do":"activate","path":)" + node + R"(,"rows":[)" + quoted(row) + R"(],"answers":["cancel"]})");
  }
  std::string tmp_;
  Console console_;
};

TEST_F(Tasks, TheMachineTaskpad) {
  Json reply = console_(R"({"do":"select","path":)" + path({"Duzozuvez Uvezadi"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.kind")), "taskpad");
  EXPECT_EQ(text(&at(reply, "view.taskpadDescription")), "Welcome to Zelvane");
  std::vector<std::string> keys;
  for (const auto& t : at(reply, "view.tasks").items) keys.push_back(text(t.member("key")));
  EXPECT_EQ(keys, (std::vector<std::string>{"booksonline", "createpostoffice", "onlinesupport", "configuration",
                                            "onlinekb", "emailallusers", "checkforupgrade"}));
  reply = task(path({"Duzozuvez Uvezadi"}), "booksonline");
  // A help task answers with a list under "help", while the address tasks below answer with a
  // single "address".
  EXPECT_EQ(text(&at(reply, "help.0")), "zvhelp.chm::/zelvane.htm");
  // The address tasks open help topics of this machine.
  reply = task(path({"Duzozuvez Uvezadi"}), "onlinesupport");
  EXPECT_EQ(text(&at(reply, "address")), "zvhelp.chm::/onlinesupport.htm");
  reply = task(path({"Duzozuvez Uvezadi"}), "createpostoffice");
  EXPECT_EQ(formName(reply), "frmNewPostOffice");
  reply = task(path({"Duzozuvez Uvezadi"}), "emailallusers");
  EXPECT_EQ(formName(reply), "frmEmailUsers");
}

TEST_F(Tasks, CheckForUpgradeShowsTheVersionsUntilTheNextActivation) {
  const std::string machine = path({"Duzozuvez Uvezadi"});
  Json reply = task(machine, "checkforupgrade");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  Json node = console_(R"({"do":"node","path":)" + machine + "}");
  // The mark is still there after the "node" request, so reading a node does not count as showing
  // it; only the "select" further down clears it.
  EXPECT_EQ(text(node.member("tag")), "xxx");
  // The task leaves its result as a file in the run directory, so the page is checked there and
  // not in the reply.
  std::string page = testsupport::ReadBytes(zv::home::runDirectory() + "/zvversions.htm");
  EXPECT_NE(page.find("<th>Version</th><td>1.0</td>"), std::string::npos) << page;
  // One "http" anywhere in the page fails this, even in plain text, so the page may hold no web
  // address at all.
  EXPECT_EQ(page.find("http"), std::string::npos);
  // The next showing of the node brings the taskpad back and clears the mark.
  reply = console_(R"({"do":"select","path":)" + machine + "}");
  EXPECT_EQ(text(&at(reply, "view.kind")), "taskpad");
  node = console_(R"({"do":"node","path":)" + machine + "}");
  EXPECT_EQ(text(node.member("tag")), "");
}

TEST_F(Tasks, ThePostofficeTaskpad) {
  Builder().postoffice("company");
  const std::string company = machinePath({"Post Offices", "company"});
  Json reply = console_(R"({"do":"select","path":)" + company + "}");
  EXPECT_EQ(text(&at(reply, "view.kind")), "taskpad");
  EXPECT_EQ(at(reply, "view.tasks").items.size(), 9u);
  struct Case {
    const char* key;
    const char* form;
  };
  // These keys are sent exactly as written, with their mixed case and the blank in "Set Quota".
  for (const Case& c : {Case{"ImportUsers", "frmImportUsers"}, Case{"ImportTXTUsers", "frmImportTXTUsers"},
                        Case{"DeleteMessages", "frmDeleteMessages"}, Case{"EditDefaultMAI", "frmDefaultMessage"},
                        Case{"MailUsers", "frmEmailUsers"}, Case{"Set Quota", "frmSetQuota"}}) {
    reply = task(company, c.key);
    EXPECT_EQ(formName(reply), c.form) << c.key;
  }
  // A create task selects its child node (the sheet's pages come with the page table).
  reply = task(company, "CreateDomain");
  EXPECT_TRUE(ok(reply));
  std::string selected;
  // Asks the console model itself which node is selected. The key is copied into a local string
  // inside the callback, so nothing of the model is used after inspect() returns.
  console_.session().host().inspect([&](zv::console::Console& c) { selected = c.view().scopePaneItem()->key(); });
  EXPECT_EQ(selected, "nodDomains");
  // Task keys are exact.
  reply = task(company, "createdomain");
  EXPECT_FALSE(ok(reply));
}

TEST_F(Tasks, DoubleClickOnRowsOfEachList) {
  Builder().postoffice("company").directory("company", "Ann", "[SMTP:ann@example.org]");
  // The list shows the command file's name, and that is the row activated below; the message text
  // goes under the same name in the "messages" folder.
  queueItem(store().badMail, "B1.MAI", "Status=Failed\r\n", "m");
  // The blank in the name checks that a row's name reaches the log viewer whole.
  writeFile(store().debugLogs + "/with blank.log", "first line\r\n");
  Json reply = activate(machinePath({"Bad Mail"}), "B1.MAI");
  EXPECT_EQ(formName(reply), "frmMessageDetails");
  reply = activate(path({"Servers", "localhost", "Services", "Management", "Logs", "Debug"}), "with blank.log");
  // A log opens as a "view" prompt carrying the file's name and bytes, with no form, so formName()
  // would not serve here. The line ending must come through unchanged.
  EXPECT_EQ(text(&at(reply, "prompts.0.kind")), "view");
  EXPECT_EQ(text(&at(reply, "prompts.0.file")), "with blank.log");
  EXPECT_EQ(text(&at(reply, "prompts.0.text")), "first line\r\n");
  reply = activate(path({"Servers", "localhost", "Services", "Management"}), "Quota Notification Agent");
  EXPECT_EQ(formName(reply), "frmServerQuotaNotification");
  reply = activate(path({"Servers", "localhost", "Services", "Management"}), "Mailbox Cleanup Agent");
  EXPECT_EQ(formName(reply), "frmServerMailboxCleanUp");
  // The directory row is named by its mail address, brackets included, and not by the display name
  // "Ann".
  reply = activate(machinePath({"Post Offices", "company", "Directory"}), "[SMTP:ann@example.org]");
  EXPECT_EQ(formName(reply), "frmDirectoryEntry");
}

TEST_F(Tasks, AgentsEnabledAndDisabledFromTheirMenu) {
  const std::string management = path({"Servers", "localhost", "Services", "Management"});
  console_(R"({"do":"select","path":)" + management + "}");
  // The "ok" answers the restart message, which is checked as the only prompt of this click.
  Json reply = console_(R"({"do":"click","item":"mnuAgentsEnable","path":)" + management +
                        R"(,"rows":["Quota Notification Agent"],"answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"This change requires a restart of the Zelvane Management "
                                                          "service before it becomes active."}));
  EXPECT_EQ(text(&at(reply, "prompts.0.icon")), "information");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Warning");
  // freshStore() deleted this value, so the 1 can only come from the click. The key is called
  // "Quota Management" although the row reads "Quota Notification Agent".
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Quota Management", "Enabled"),
            std::optional<uint32_t>(1));
  reply = console_(R"({"do":"select","path":)" + management + "}");
  // For an agent the first column is its state, for the Logs node its name. Only one agent was
  // enabled; the other has no "Enabled" value after freshStore() and shows as Disabled.
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"Logs", "Enabled", "Disabled"}));
  console_(R"({"do":"click","item":"mnuAgentsDisable","path":)" + management +
           R"(,"rows":["Quota Notification Agent"],"answers":["ok"]})");
  // Disabling has to write 0. If it removed the value, getDword would give an empty optional and
  // the comparison would fail.
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Quota Management", "Enabled"),
            std::optional<uint32_t>(0));
}

TEST_F(Tasks, RefreshOfContainerNodesAndOfAPostoffice) {
  Builder().postoffice("company").group("company", "staff");
  const std::string postoffices = machinePath({"Post Offices"});
  console_(R"({"do":"select","path":)" + postoffices + "}");
  // Added behind the console's back, after the container was shown, so the refresh has something
  // new to find.
  Builder().postoffice("later").group("company", "later");
  // Refresh on the container makes its nodes again from the data.
  Json reply = console_(R"({"do":"verb","verb":"refresh","path":)" + postoffices + "}");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  reply = console_(R"({"do":"expand","path":)" + postoffices + "}");
  // "company" and "later".
  EXPECT_EQ(at(reply, "children").items.size(), 2u);
  // On a postoffice it only shows its pane again: its Groups keep their nodes.
  const std::string groups = machinePath({"Post Offices", "company", "Groups"});
  // The first expansion of Groups, so it loads both groups made so far, "staff" and "later". The
  // count then stays 2 after "third" is added and the postoffice refreshed, and becomes 3 only
  // once the Groups node is told of a new group.
  EXPECT_EQ(at(console_(R"({"do":"expand","path":)" + groups + "}"), "children").items.size(), 2u);
  Builder().group("company", "third");
  console_(R"({"do":"select","path":)" + machinePath({"Post Offices", "company"}) + "}");
  console_(R"({"do":"verb","verb":"refresh","path":)" + machinePath({"Post Offices", "company"}) + "}");
  EXPECT_EQ(at(console_(R"({"do":"expand","path":)" + groups + "}"), "children").items.size(), 2u);
  // A page that made a group has the Groups node filled again.
  console_.session().host().inspect([&](zv::console::Console& c) {
    // Resolve takes the plain names from the root down, not the JSON text that requests use.
    c.Resolve({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "company", "Groups"}).PropertyChanged("newgroup");
    // Runs the work the notification posted, so that the node is filled again before the next
    // request counts its children.
    c.runPosted();
  });
  EXPECT_EQ(at(console_(R"({"do":"expand","path":)" + groups + "}"), "children").items.size(), 3u);
}

TEST_F(Tasks, TheDiagnoseNodeShowsTheReport) {
  const std::string diagnose = path({"Servers", "localhost", "System", "Diagnose"});
  // Decides whether the "yes" case at the end can be tested: that case expects the start to fail,
  // which holds only where the utility has not been built.
  const bool builtUtility = testsupport::Exists(ZV_APP_DIR "/zvdiag");
  // Put there by the test so that a report already exists in the folder TMPDIR names; the question
  // checked below depends on it.
  writeFile(tmp_ + "/zvdiag.htm", "<html><body>report</body></html>");
  // With a report there, the console asks before it runs the utility.
  Json reply = console_(R"({"do":"select","path":)" + diagnose + R"(,"answers":["no"]})");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Do you wish to refresh the Diagnostic Report? If you have a "
                                                          "large amount of postoffices this may take some time."}));
  EXPECT_EQ(text(&at(reply, "view.kind")), "url");
  EXPECT_EQ(text(&at(reply, "view.file")), tmp_ + "/zvdiag.htm");
  // After "no" the view must hold the very bytes written above, which shows that the old report
  // was kept.
  EXPECT_EQ(text(&at(reply, "view.html")), "<html><body>report</body></html>");
  EXPECT_EQ(text(&at(reply, "view.description")), "0 object(s)");
  reply = console_(R"({"do":"menu","path":)" + diagnose + "}");
  // menuStates() adds ":inactive" to items that cannot be chosen, so the bare name also proves
  // that the item is enabled.
  EXPECT_EQ(menuStates(reply), (std::vector<std::string>{"mnuSendDiag"}));
  reply = console_(R"({"do":"click","item":"mnuSendDiag","path":)" + diagnose + R"(,"answers":["cancel"]})");
  EXPECT_EQ(text(&at(reply, "prompts.0.title")), "Send Report");
  // Cancelling the Send Report prompt must end the command, with no second prompt after it.
  EXPECT_EQ(promptTexts(reply).size(), 1u);
  if (!builtUtility) {
    // Yes runs <Application Directory>/zvdiag /noshow.
    reply = console_(R"({"do":"select","path":)" + diagnose + R"(,"answers":["yes","ok"]})");
    // The question comes first and takes the "yes"; the failure message is the last prompt and
    // takes the "ok".
    EXPECT_EQ(promptTexts(reply).back(), "The diagnostic utility " ZV_APP_DIR "/zvdiag could not be started.");
  }
}

}  // namespace
}  // namespace treetest
