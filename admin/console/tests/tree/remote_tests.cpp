// The console administering another host: zvradms on loopback over an
// installation of its own. Lists come through the outside objects, the
// size columns read "N/A", the server folders list their ".MAI" files, and
// what would touch this machine's files at the other host's paths is refused.
#include <gtest/gtest.h>

#include <memory>

#include "admin/console/tests/tree/tree_test_support.h"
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
             {"Providers\\Address Map", "ZVAIAMTD.DLL"}, {"Providers\\Authentication", "ZVAIAUTD.DLL"}}) {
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

}  // namespace
}  // namespace treetest
