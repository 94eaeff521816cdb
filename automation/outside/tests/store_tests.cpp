// ZVAOSP.Messages, .MessageControl and .Folders over the store library: the
// files of the host's own folders with their sizes, filters, the command
// file of a queue item, the public folder root made, folders outside the
// host's roots and names that could lead out refused; and the same on a
// remote host through its zvradms.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "automation/outside/tests/outside_support.h"
#include "automation/tests/remote_admin.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace outsidetest {
namespace {

using zv::reg::Hive;

struct Listed {
  std::string name;
  int64_t size;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> listFolder(ScriptHost& host, int64_t messages, const std::string& folder,
                               const std::string& messageId = "") {
  const std::string filter = "{\"Folderpath\":" + jsonText(folder) + ",\"MessageSize\":-1,\"MessageDateTime\":-1," +
                             "\"MessageID\":" + jsonText(messageId) + "}";
  std::vector<Listed> found;
  putAll(host, messages, filter);
  for (int64_t more = callNumber(host, messages, "findfirstmessage"); more == 1;) {
    found.push_back({getText(host, messages, "MessageID"), getNumber(host, messages, "MessageSize")});
    putAll(host, messages, filter);
    more = callNumber(host, messages, "findnextmessage");
  }
  return found;
}

const char kCommandFile[] =
    "Sender=[SMTP:anna@example.com]\r\nRecipients=[SF:Main/bert]\r\nStatus=Quarantined\r\nRetries=2\r\n"
    "TimeAcquired=1700000000\r\nNextSendTime=1700000300\r\nPriority=Normal\r\nDomainName=example.com\r\n";

int64_t messageControl(ScriptHost& host, const std::string& hostName, const std::string& folder,
                       const std::string& id) {
  int64_t control = createWith(host, "ZVAOSP.MessageControl",
                               "{\"Host\":" + jsonText(hostName) + ",\"Folderpath\":" + jsonText(folder) +
                                   ",\"MessageID\":" + jsonText(id) +
                                   R"(,"ComputerName":"","DomainName":"","Recipients":"","MsgSender":"",
                                     "Priority":"","Status":"","TimeAcquired":-1,"NextSendTime":-1,
                                     "NumRetries":-1,"CurrentState":-1})");
  EXPECT_EQ(callNumber(host, control, "SetHost"), 1);
  return control;
}

TEST(StoreObjects, TheHostsFoldersAreListedAndItsQueueItemsRead) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  const std::string badMail = installation.path("badmail");
  testsupport::WriteBytes(badMail + "/A1.MAI", kCommandFile);
  testsupport::WriteBytes(badMail + "/Messages/A1.MAI", "Subject: x\r\n\r\nbody\r\n");
  testsupport::WriteBytes(badMail + "/b2.mai", std::string(1500, 'x'));
  testsupport::WriteBytes(badMail + "/notes.txt", "n");
  testsupport::WriteBytes(installation.path("adminlogs/ADMIN-Debug-240101.log"), "line\r\n");
  testsupport::WriteBytes(installation.path("config/AUTH.TAB"), "secret\r\n");

  int64_t messages = createWith(host, "ZVAOSP.Messages", R"({"Host":""})");
  EXPECT_EQ(callNumber(host, messages, "SetHost"), 1);
  EXPECT_EQ(listFolder(host, messages, badMail),
            (std::vector<Listed>{{"A1.MAI", static_cast<int64_t>(sizeof kCommandFile - 1)},
                                 {"b2.mai", 1500},
                                 {"Messages", 0},
                                 {"notes.txt", 1}}));
  EXPECT_EQ(listFolder(host, messages, badMail, "B2.MAI"), (std::vector<Listed>{{"b2.mai", 1500}}));
  EXPECT_EQ(listFolder(host, messages, badMail + "/Messages"), (std::vector<Listed>{{"A1.MAI", 20}}));
  EXPECT_EQ(listFolder(host, messages, installation.path("adminlogs")),
            (std::vector<Listed>{{"ADMIN-Debug-240101.log", 6}}));
  // Folders that are not the host's own give nothing.
  for (const std::string& folder :
       {installation.path("config"), badMail + "/../config", std::string("/etc"), installation.folder(),
        std::string("")}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(listFolder(host, messages, folder), std::vector<Listed>{});
  }

  const std::string quarantine = installation.path("quarantine");
  testsupport::WriteBytes(quarantine + "/Q1.MAI", kCommandFile);
  int64_t control = messageControl(host, "", quarantine, "Q1.MAI");
  ASSERT_EQ(callNumber(host, control, "GetCommandMessage"), 1);
  EXPECT_EQ(getText(host, control, "MsgSender"), "[SMTP:anna@example.com]");
  EXPECT_EQ(getText(host, control, "Recipients"), "[SF:Main/bert]");
  EXPECT_EQ(getText(host, control, "Status"), "Quarantined");
  EXPECT_EQ(getText(host, control, "Priority"), "Normal");
  EXPECT_EQ(getText(host, control, "DomainName"), "example.com");
  EXPECT_EQ(getNumber(host, control, "NumRetries"), 2);
  EXPECT_EQ(getNumber(host, control, "TimeAcquired"), 1700000000);
  EXPECT_EQ(getNumber(host, control, "NextSendTime"), 1700000300);
  // A missing item, a name that could lead out and a folder outside the roots.
  testsupport::WriteBytes(installation.path("config/X.MAI"), kCommandFile);
  for (const auto& [folder, id] : std::vector<std::pair<std::string, std::string>>{
           {quarantine, "missing.MAI"}, {quarantine, "../config/X.MAI"}, {quarantine, ".."},
           {installation.path("config"), "X.MAI"}, {quarantine + "/../config", "X.MAI"}}) {
    SCOPED_TRACE(folder + " " + id);
    int64_t refused = messageControl(host, "", folder, id);
    EXPECT_EQ(callNumber(host, refused, "getcommandmessage"), 0);
    EXPECT_EQ(getText(host, refused, "MsgSender"), "");
  }
}

TEST(StoreObjects, ThePublicFolderRootIsMadeBelowTheMailRoot) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  testsupport::MakeFolder(installation.path("mail/Main"));
  int64_t folders = host.create("ZVAOSP.Folders");
  const std::string root = resultText(host.call(folders, "GetFolderRoot", R"([1,"Main"])"));
  EXPECT_EQ(root, installation.path("mail/Main/PUBROOT"));
  putAll(host, folders, "{\"ParentFolderPath\":" + jsonText(root) + ",\"FolderName\":\"\"}");
  EXPECT_EQ(callNumber(host, folders, "AddFolder"), 1);
  EXPECT_TRUE(testsupport::Exists(root));
  putAll(host, folders, R"({"FolderName":"Shared"})");
  EXPECT_EQ(callNumber(host, folders, "AddFolder"), 1);
  EXPECT_TRUE(testsupport::Exists(root + "/Shared"));

  EXPECT_EQ(resultText(host.call(folders, "GetFolderRoot", R"([1,"../Main"])")), "");
  EXPECT_EQ(resultText(host.call(folders, "GetFolderRoot", R"([2,"Main"])")), "");
  for (const std::string& json : {std::string(R"({"FolderName":"../escape"})"),
                                  std::string(R"({"FolderName":".."})"),
                                  "{\"ParentFolderPath\":" + jsonText(installation.path("config")) +
                                      ",\"FolderName\":\"x\"}"}) {
    SCOPED_TRACE(json);
    putAll(host, folders, "{\"ParentFolderPath\":" + jsonText(root) + "}");
    putAll(host, folders, json);
    EXPECT_EQ(callNumber(host, folders, "AddFolder"), 0);
  }
  EXPECT_FALSE(testsupport::Exists(installation.path("mail/Main/escape")));
  EXPECT_FALSE(testsupport::Exists(installation.path("config/x")));
}

TEST(StoreObjects, ARemoteHostsFoldersComeFromThatHost) {
  const std::string hostHome = automationtest::installation() + "/store-remote";
  automationtest::RemoteAdministration radms(hostHome, "storehost");
  ASSERT_GT(radms.port(), 0);
  withRegistry(hostHome + "/registry", [&] {
    const char* root = "SOFTWARE\\Zelvane\\Zelvane";
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, root, "Bad Mail Directory", hostHome + "/badmail"));
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, root, "Mail Root", hostHome + "/mail"));
  });
  testsupport::WriteBytes(hostHome + "/badmail/R1.MAI", kCommandFile);
  testsupport::MakeFolder(hostHome + "/mail/Remote");
  OutsideInstallation installation(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "10000"}});
  ScriptHost& host = installation.host();
  testsupport::WriteBytes(installation.path("badmail/LOCAL.MAI"), kCommandFile);

  int64_t messages = createWith(host, "ZVAOSP.Messages", R"({"Host":"storehost"})");
  ASSERT_EQ(callNumber(host, messages, "SetHost"), 1);
  EXPECT_EQ(listFolder(host, messages, hostHome + "/badmail"),
            (std::vector<Listed>{{"R1.MAI", static_cast<int64_t>(sizeof kCommandFile - 1)}}));
  // This machine's bad mail folder is not one of the host's.
  EXPECT_EQ(listFolder(host, messages, installation.path("badmail")), std::vector<Listed>{});
  EXPECT_EQ(listFolder(host, messages, hostHome + "/config"), std::vector<Listed>{});

  int64_t control = messageControl(host, "storehost", hostHome + "/badmail", "R1.MAI");
  ASSERT_EQ(callNumber(host, control, "GetCommandMessage"), 1);
  EXPECT_EQ(getText(host, control, "Recipients"), "[SF:Main/bert]");

  int64_t folders = host.create("ZVAOSP.Folders");
  const std::string root = resultText(host.call(folders, "GetFolderRoot", R"([1,"Remote"])"));
  EXPECT_EQ(root, hostHome + "/mail/Remote/PUBROOT");
  putAll(host, folders, "{\"ParentFolderPath\":" + jsonText(root) + ",\"FolderName\":\"\"}");
  EXPECT_EQ(callNumber(host, folders, "AddFolder"), 1);
  EXPECT_TRUE(testsupport::Exists(hostHome + "/mail/Remote/PUBROOT"));
}

}  // namespace
}  // namespace outsidetest
