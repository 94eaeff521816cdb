// The console administering another host: zvradms on loopback over an
// installation of its own. Lists come through the outside objects, the
// size columns read "N/A", the server folders list their ".MAI" files, and
// what would touch this machine's files at the other host's paths is refused.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "admin/console/tests/tree/page_test_support.h"
#include "admin/console/bound_object.h"
#include "automation/tests/remote_admin.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace treetest {
namespace {

using zv::reg::Hive;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kHost[] = "remotebox";

struct RemoteHost {
  std::string home, mail, badMail, quarantine, debugLogs;
  std::unique_ptr<automationtest::RemoteAdministration> admin;
};

RemoteHost& remote() {
  static RemoteHost host = [] {
    RemoteHost h;
    h.home = testsupport::FreshFolder(treetest::home() + "/remote");
    h.mail = h.home + "/mail";
    h.badMail = h.home + "/queues/BadMail";
    h.quarantine = h.home + "/queues/Quarantine";
    h.debugLogs = h.home + "/logs/admin";
    for (const std::string* folder : {&h.mail, &h.badMail, &h.quarantine, &h.debugLogs}) testsupport::MakeFolder(*folder);
    h.admin = std::make_unique<automationtest::RemoteAdministration>(h.home, kHost);
    // The rest of the host's settings, in its own registry.
    const std::string own = getenv("ZELVANE_REGISTRY");
    setenv("ZELVANE_REGISTRY", (h.home + "/registry").c_str(), 1);
    auto set = [](const std::string& relative, const char* name, const std::string& value) {
      const std::string key = relative.empty() ? std::string(kRootKey) : std::string(kRootKey) + "\\" + relative;
      EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value));
    };
    set("", "Mail Root", h.mail);
    set("Connectors\\SF", "Mail Root Directory", h.mail);
    set("CONNECTORS", "Connector Root Directory", h.home + "/queues");
    set("", "Bad Mail Directory", h.badMail);
    set("", "Quarantine Directory", h.quarantine);
    set("Services\\Administration", "Debug Log File Directory", h.debugLogs);
    for (const auto& [area, dll] : std::vector<std::pair<std::string, std::string>>{
             {"Providers\\System", "ZVAISOTD.DLL"}, {"Providers\\Server", "ZVAISVTD.DLL"},
             {"Providers\\Address Map", "ZVAIAMTD.DLL"}, {"Providers\\Authentication", "ZVAIAUTD.DLL"},
             {"Providers\\Directory", "ZVAIDPTD.DLL"}}) {
      set(area, "Current Provider", "Tab Delimited");
      set(area + "\\Tab Delimited", "Provider DLL", dll);
    }
    setenv("ZELVANE_REGISTRY", own.c_str(), 1);
    return h;
  }();
  return host;
}

class Remote : public ::testing::Test {
 protected:
  void SetUp() override {
    freshStore();
    ASSERT_GT(remote().admin->port(), 0);
    std::string configuration = remote().admin->configuration();
    for (const std::string* folder :
         {&remote().badMail, &remote().quarantine, &remote().debugLogs, &remote().mail, &configuration})
      testsupport::FreshFolder(*folder);
    ASSERT_TRUE(ok(console_(R"({"do":"host","name":")" + std::string(kHost) + R"("})")));
  }
  Console console_;
};

TEST_F(Remote, MailboxesOfTheHostWithoutFileSizes) {
  Builder(kHost).postoffice("far").mailbox("far", "one", 10).mailbox("far", "two", -1, 0);
  Json reply = console_(R"({"do":"select","path":)" + machinePath({"Post Offices", "far", "Mailboxes"}) + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply, 0), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"N/A", "N/A"}));
  EXPECT_EQ(column(reply, 2), (std::vector<std::string>{"N/A", "N/A"}));
  EXPECT_EQ(column(reply, 4), (std::vector<std::string>{"10", "Unlimited"}));
  Json node = console_(R"({"do":"node","path":)" + machinePath({"Post Offices", "far"}) + "}");
  EXPECT_EQ(text(&at(node, "data.POSTOFFICE_NAME")), "far\tremotebox");
  // The same virtual.
  zv::reg::setDword(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\Administration", "Virtual List Limit", 1);
  Console fresh;
  fresh(R"({"do":"host","name":")" + std::string(kHost) + R"("})");
  reply = fresh(R"({"do":"select","path":)" + machinePath({"Post Offices", "far", "Mailboxes"}) + "}");
  EXPECT_EQ(text(&at(reply, "view.virtual")), "true");
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"N/A", "N/A"}));
}

TEST_F(Remote, ServerFoldersListTheirMessageFilesOnly) {
  queueItem(remote().badMail, "R1.MAI", "Status=Failed\r\n", "0123456789");
  queueItem(remote().badMail, "r2.mai", "Status=Failed\r\n", "01");
  writeFile(remote().badMail + "/notes.txt", "not a queue item");
  writeFile(remote().debugLogs + "/admin.log", "log");
  writeFile(remote().debugLogs + "/ARCHIVE.MAI", "old");
  ASSERT_TRUE(testsupport::SetAge(remote().badMail + "/R1.MAI", 0));
  Json reply = console_(R"({"do":"select","path":)" + machinePath({"Bad Mail"}) + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitems");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"R1.MAI", "r2.mai"}));
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")), remote().badMail + "/R1.MAI");
  EXPECT_EQ(column(reply, 2)[0].size(), 19u);
  // The debug logs too are filtered so (below a server of the host).
  Builder(kHost).server("mail1");
  reply = console_(R"({"do":"select","path":)" +
                   path({"Servers", "mail1", "Services", "Management", "Logs", "Debug"}) + "}");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"ARCHIVE.MAI"}));
}

TEST_F(Remote, FilesOfTheHostAreNotTouchedFromHere) {
  queueItem(remote().badMail, "R1.MAI", "Status=Failed\r\n", "m");
  queueItem(remote().quarantine, "Q1.MAI", "Status=Quarantined\r\n", "m");
  const std::string bad = machinePath({"Bad Mail"});
  console_(R"({"do":"select","path":)" + bad + "}");
  Json reply = console_(R"({"do":"verb","verb":"delete","path":)" + bad + R"(,"rows":["R1.MAI"],"answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"The files of this list are on the remote server: they can "
                                                          "only be deleted on that server."}));
  EXPECT_TRUE(testsupport::Exists(remote().badMail + "/R1.MAI"));
  const std::string quarantine = machinePath({"Quarantine"});
  console_(R"({"do":"select","path":)" + quarantine + "}");
  reply = console_(R"({"do":"click","item":"mnuQuarantineProcessSelected","path":)" + quarantine +
                   R"(,"rows":["Q1.MAI"],"answers":[{"press":"cmdOK"},"ok"]})");
  EXPECT_EQ(promptTexts(reply).back(),
            "The files of this list are on the remote server: they can only be delivered on that server.");
  EXPECT_TRUE(testsupport::Exists(remote().quarantine + "/messages/Q1.MAI"));
}

// Mail to users and the Inbox clean-up work on this machine's queue and mail
// folders only: for another host they say so and write nothing; a queue
// item's details come through the host's message control, without View.
TEST_F(Remote, QueueToolsOfTheHostTouchNoFileHere) {
  Builder(kHost).postoffice("far").mailbox("far", "one");
  writeFile(remote().mail + "/far/MAILROOT/one/Inbox/A.MAI", "a");
  const std::string far = machinePath({"Post Offices", "far"});
  console_(R"({"do":"select","path":)" + far + "}");
  const std::string refused =
      "The mail folders and queues of a remote server are on that server: this can only be done there.";
  Json reply = console_(R"({"do":"task","path":)" + far + R"(,"task":"MailUsers","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{refused}) << zv::writeJson(reply);
  reply = console_(R"({"do":"task","path":)" + far + R"(,"task":"DeleteMessages","answers":["ok"]})");
  EXPECT_EQ(promptTexts(reply), std::vector<std::string>{"The mail folders of a remote server are on that server: its "
                                                         "messages can only be deleted there."});
  EXPECT_TRUE(testsupport::Exists(remote().mail + "/far/MAILROOT/one/Inbox/A.MAI"));
  EXPECT_FALSE(testsupport::Exists(store().queues + "/SF"));
  EXPECT_FALSE(testsupport::Exists(remote().home + "/queues/SF"));

  queueItem(remote().quarantine, "Q1.MAI",
            "Sender=[SMTP:a@example.org]\r\nRecipients=[SMTP:b@example.net]\r\nTimeAcquired=0\r\n", "m");
  const std::string quarantine = machinePath({"Quarantine"});
  console_(R"({"do":"select","path":)" + quarantine + "}");
  reply = console_(R"({"do":"activate","path":)" + quarantine + R"(,"rows":["Q1.MAI"],"answers":["cancel"]})");
  ASSERT_EQ(text(&at(reply, "prompts.0.form.title")), "Message Information") << zv::writeJson(reply);
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtSender"), "[SMTP:a@example.org]");
  EXPECT_EQ(valueOf(at(reply, "prompts.0"), "", "txtCreated"), "1970-01-01");
  EXPECT_FALSE(visibleOf(at(reply, "prompts.0"), "", "cmdView"));
}

TEST_F(Remote, ServersOfTheHost) {
  Json reply = console_(R"({"do":"expand","answers":["ok"],"path":)" + path({"Servers"}) + "}");
  EXPECT_EQ(at(reply, "children").items.size(), 0u);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"No servers"}));
  // The root lists the host's servers.
  Builder(kHost).server("mail1").server("mail2");
  Console fresh;
  fresh(R"({"do":"host","name":")" + std::string(kHost) + R"("})");
  reply = fresh(R"({"do":"select","path":)" + path({}) + "}");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"mail1", "mail2"}));
  reply = fresh(R"({"do":"expand","path":)" + path({"Servers"}) + "}");
  ASSERT_EQ(at(reply, "children").items.size(), 2u);
  Json node = fresh(R"({"do":"node","path":)" + path({"Servers", "mail2"}) + "}");
  EXPECT_EQ(text(&at(node, "data.SERVER_NAME")), "mail2");
  // With a host set the servers node offers Add Host.
  reply = fresh(R"({"do":"menu","path":)" + path({"Servers"}) + "}");
  EXPECT_EQ(menuStates(reply), (std::vector<std::string>{"mnuAddZelvaneHost"}));
  reply = fresh(R"({"do":"select","answers":["ok"],"path":)" + path({"Servers", "mail1", "System", "Diagnose"}) + "}");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{"Diagnostic Utility can only be run locally."}));
}

TEST_F(Remote, OverZelvaneAdminScriptEveryReplyIsOneLine) {
  Builder(kHost).postoffice("far").mailbox("far", "one");
  auto run = consoletest::runScript(R"({"do":"host","name":")" + std::string(kHost) + "\"}\n" +
                                    R"({"do":"select","path":)" + machinePath({"Post Offices", "far", "Mailboxes"}) +
                                    "}\n");
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.replies.size(), 2u) << run.output;
  auto reply = zv::parseJson(run.replies[1]);
  ASSERT_TRUE(reply) << run.replies[1];
  EXPECT_EQ(column(*reply), (std::vector<std::string>{"one"}));
}


// The mailbox sheets of another host: its records only, no file of its
// paths touched from here.
TEST_F(Remote, MailboxSheetsOfTheHost) {
  Builder(kHost).postoffice("far").mailbox("far", "one", 100).domain("far", "far.example");
  addLogin("far", "one@far", "remote-secret", kHost);
  const std::string mailboxes = machinePath({"Post Offices", "far", "Mailboxes"});
  console_(R"({"do":"select","path":)" + mailboxes + "}");
  Json reply = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":["one"])" +
                        std::string(kOkAnswers) + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(tabTitles(reply), (std::vector<std::string>{"General", "Addresses", "Redirection", "Service Selection",
                                                        "Restrictions", "Contact Details", "Filters",
                                                        "POP Retrieval"}));
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_EQ(labelOf(reply, "General", "lblSize"), "Unavailable for remote server");
  EXPECT_FALSE(visibleOf(reply, "General", "cmdDeleteMessages"));
  EXPECT_FALSE(visibleOf(reply, "General", "Shape1"));
  EXPECT_EQ(valueOf(reply, "General", "txtPassword"), "<password set>");
  SheetDriver sheet(console_, text(&at(reply, "sheet.id")));
  sheet.setText("General", "txtMaxSize", "250");
  sheet.show("Redirection");
  sheet.set("Redirection", "chkRedirect", "\"1\"");
  sheet.press("Redirection", "cmdAdd", R"(,"answers":[{"set":{"txtAddress":"away@example.net"},"press":"cmdOK"}])");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  MailboxState state = mailboxRecord("far", "one", kHost);
  EXPECT_EQ(state.limit, 250);
  EXPECT_EQ(state.redirectStatus, 1);
  EXPECT_EQ(state.redirectAddress, "[SMTP:away@example.net]");
  EXPECT_EQ(loginRecord("one@far", kHost).password, "remote-secret");
  EXPECT_FALSE(testsupport::Exists(store().mail + "/far"));

  // The POP Retrieval page lists and stores the host's own accounts.
  reply = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":["one"])" +
                   std::string(kOkAnswers) + "}");
  SheetDriver again(console_, text(&at(reply, "sheet.id")));
  again.show("POP Retrieval");
  reply = again.press("POP Retrieval", "cmdAdd",
                      R"(,"answers":[{"set":{"txtMailserver":"pop.example.net","txtUsername":"one.far",)"
                      R"("txtPassword":"far-pw"},"press":"cmdOK"}])");
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{""});  // the dialog, and no message
  const Json* list = findControl(reply, "POP Retrieval", "lvwItems");
  ASSERT_NE(list, nullptr) << zv::writeJson(reply);
  ASSERT_EQ(list->member("rows")->items.size(), 1u) << zv::writeJson(*list);
  EXPECT_EQ(text(&list->member("rows")->items.at(0).member("cells")->items.at(1)), "one.far");
  EXPECT_NE(automationtest::fileNoCase(remote().home + "/config", "POPRETREIVER.TAB").find("one.far"), std::string::npos);
  EXPECT_EQ(automationtest::fileNoCase(store().config, "POPRETREIVER.TAB"), "");
  again.cancel();

  // The new-mailbox sheet keeps its tabs; the Autoresponder and Messages
  // pages say why they do nothing.
  reply = console_(R"({"do":"click","item":"mnuMailboxAdd","path":)" + mailboxes + kOkAnswers + "}");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(tabTitles(reply), (std::vector<std::string>{"General", "Addresses", "Redirection", "Autoresponder",
                                                        "Messages", "Restrictions"}));
  SheetDriver created(console_, text(&at(reply, "sheet.id")));
  reply = created.show("Autoresponder");
  EXPECT_TRUE(visibleOf(reply, "Autoresponder", "lblRemote"));
  EXPECT_FALSE(enabledOf(reply, "Autoresponder", "chkAutoRespond"));
  EXPECT_FALSE(enabledOf(reply, "Autoresponder", "chkPickup"));
  reply = created.show("Messages");
  EXPECT_TRUE(visibleOf(reply, "Messages", "lblRemote"));
  EXPECT_FALSE(enabledOf(reply, "Messages", "cmdForward"));
  created.setText("General", "txtMailbox", "two");
  created.setText("General", "txtPassword", "pw2");
  reply = created.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  EXPECT_TRUE(mailboxRecord("far", "two", kHost).found);
  EXPECT_EQ(loginRecord("two@far", kHost).password, "pw2");
  EXPECT_FALSE(mailboxRecord("far", "two").found);
  EXPECT_FALSE(testsupport::Exists(store().mail + "/far"));
  EXPECT_EQ(mailboxOption("far", "two", "MailBox-DropEventStatus", kHost), "");

  // The server-wide sheet of another host has two tabs.
  console_(R"({"do":"select","path":)" + machinePath({}) + "}");
  reply = console_(R"({"do":"verb","verb":"properties","path":)" + machinePath({}) + kOkAnswers + "}");
  EXPECT_EQ(tabTitles(reply), (std::vector<std::string>{"General", "Administration"}));
}

// The contact page works on the console's host: the directory front is
// pointed at it before its calls.
TEST_F(Remote, ContactDetailsArePublishedOnTheHost) {
  Builder(kHost).postoffice("far").mailbox("far", "one");
  addLogin("far", "one@far", "pw", kHost);
  Builder().postoffice("far");
  const std::string mailboxes = machinePath({"Post Offices", "far", "Mailboxes"});
  console_(R"({"do":"select","path":)" + mailboxes + "}");
  Json reply = console_(R"({"do":"verb","verb":"properties","path":)" + mailboxes + R"(,"rows":["one"])" +
                        std::string(kOkAnswers) + "}");
  SheetDriver sheet(console_, text(&at(reply, "sheet.id")));
  // A record of the host's directory names the mailbox's card; the front
  // was last pointed at this machine.
  {
    zv::console::BoundObject entry("ZVAODP.Directory", kHost);
    entry.setText("Account", "far");
    entry.setText("DirectoryEntryID", "[one]");
    entry.setText("DirectoryLocatorID", "VCF://far/one/$VCFROOT/[one]");
    entry.setText("DisplayName", "Old One");
    entry.setText("MailAddress", "[SMTP:old@far.example]");
    entry.setNumber("EntryType", 0);
    ASSERT_EQ(entry.call("AddDirectory"), 1);
    zv::console::BoundObject local("ZVAODP.Directory", "");
  }
  reply = sheet.show("Contact Details");
  EXPECT_EQ(valueOf(reply, "Contact Details", "chkPublish"), "1");
  EXPECT_EQ(valueOf(reply, "Contact Details", "txtMailAddress"), "old@far.example");
  sheet.setText("Contact Details", "txtDisplayName", "One");
  sheet.setText("Contact Details", "txtMailAddress", "one@far.example");
  sheet.set("Contact Details", "chkPublish", "\"1\"");
  reply = sheet.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{});
  auto count = [](const std::string& host) {
    zv::console::BoundObject entry("ZVAODP.Directory", host);
    entry.setText("Account", "far");
    for (const char* n : {"DirectoryEntryID", "DirectoryLocatorID", "DisplayName", "MailAddress"}) entry.setText(n, "");
    entry.setNumber("EntryType", -1);
    return entry.call("GetDirectory");
  };
  EXPECT_EQ(count(kHost), 1);
  EXPECT_EQ(count(""), 0);
}

}  // namespace
}  // namespace treetest

namespace treetest {
namespace {

// A value of the host's own registry.
std::optional<std::string> hostString(const std::string& key, const char* name) {
  const std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (remote().home + "/registry").c_str(), 1);
  std::optional<std::string> value = zv::reg::getString(Hive::LocalMachine, key, name);
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
  return value;
}

// The server sheets of another host: the default postoffice is the host's;
// the bindings, the certificate and the management service's settings are
// not edited from here.
TEST_F(Remote, ServerSheetsOfTheHost) {
  Builder(kHost).postoffice("far").server("mail1");
  const std::string auth = std::string(kRootKey) + "\\Providers\\Authentication";
  const std::string server = path({"Servers", "mail1"});
  console_(R"({"do":"select","path":)" + server + "}");
  Json opened = console_(R"({"do":"verb","verb":"properties","path":)" + server + kOkAnswers + "}");
  ASSERT_TRUE(ok(opened)) << zv::writeJson(opened);
  SheetDriver sheet(console_, text(&at(opened, "sheet.id")));
  Json reply = sheet.show("General");
  EXPECT_EQ(itemsOf(reply, "General", "cboAccount"), std::vector<std::string>{"far"});
  EXPECT_FALSE(visibleOf(reply, "General", "frBindings"));
  EXPECT_TRUE(visibleOf(reply, "General", "lblRemote"));
  reply = sheet.show("SSL");
  EXPECT_TRUE(visibleOf(reply, "SSL", "lblRemote"));
  EXPECT_FALSE(enabledOf(reply, "SSL", "lstCertificates"));
  sheet.set("General", "chkEnable", "\"1\"");
  sheet.setText("General", "cboAccount", "far");
  EXPECT_EQ(promptsOf(sheet.ok()), std::vector<std::string>{});
  EXPECT_EQ(hostString(auth, "Default Account"), "far");
  EXPECT_NE(zv::reg::getString(Hive::LocalMachine, auth, "Default Account"), "far");

  const std::string management = path({"Servers", "mail1", "Services", "Management"});
  console_(R"({"do":"select","path":)" + management + "}");
  opened = console_(R"({"do":"verb","verb":"properties","path":)" + management + kOkAnswers + "}");
  SheetDriver agents(console_, text(&at(opened, "sheet.id")));
  reply = agents.show("Agents");
  EXPECT_TRUE(visibleOf(reply, "Agents", "lblRemote"));
  EXPECT_FALSE(visibleOf(reply, "Agents", "frBinding"));
  EXPECT_FALSE(enabledOf(reply, "Agents", "chkEnabled"));
  EXPECT_EQ(valueOf(reply, "Agents", "txtPort"), "8081");
  agents.cancel();

  // The machine's folders are the host's: no Browse, any path taken.
  const std::string machine = machinePath({});
  console_(R"({"do":"select","path":)" + machine + "}");
  opened = console_(R"({"do":"verb","verb":"properties","path":)" + machine + kOkAnswers + "}");
  SheetDriver folders(console_, text(&at(opened, "sheet.id")));
  reply = folders.show("General");
  EXPECT_FALSE(visibleOf(reply, "General", "cmdBrowseData"));
  // The apply writes every folder of the host; they are put back after.
  const std::vector<std::pair<std::string, const char*>> values = {
      {kRootKey, "Quarantine Directory"}, {kRootKey, "Data Directory"}, {kRootKey, "Mail Root"},
      {kRootKey, "Configuration Directory"}, {kRootKey, "Bad Mail Directory"},
      {std::string(kRootKey) + "\\Connectors\\SF", "Mail Root Directory"},
      {std::string(kRootKey) + "\\Connectors", "Connector Root Directory"},
      {std::string(kRootKey) + "\\Services\\POP", "Mail Root Directory"},
      {std::string(kRootKey) + "\\Services\\POP", "Configuration Directory"}};
  std::vector<std::optional<std::string>> before;
  for (const auto& [key, name] : values) before.push_back(hostString(key, name));
  folders.setText("General", "txtQuarantineDir", "/nowhere/on/this/machine/");
  reply = folders.ok();
  EXPECT_EQ(promptsOf(reply), std::vector<std::string>{"The changes you have made require a restart of all the "
                                                       "Zelvane services before they become active."});
  EXPECT_EQ(hostString(kRootKey, "Quarantine Directory"), "/nowhere/on/this/machine");
  const std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (remote().home + "/registry").c_str(), 1);
  for (size_t i = 0; i < values.size(); ++i) {
    if (before[i]) zv::reg::setString(Hive::LocalMachine, values[i].first, values[i].second, *before[i]);
    else zv::reg::deleteValue(Hive::LocalMachine, values[i].first, values[i].second);
  }
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

}  // namespace
}  // namespace treetest
