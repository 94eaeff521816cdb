// A server the extensions take for a remote one ("127.0.0.1", which the
// outside objects reach here on loopback): lists through ZVAOSP.Messages,
// no viewer, no deletes, Start and Stop inactive, no Browse and no folder
// check on the pages, and every value read and written through
// ZVAOSO.Setting.
#include <gtest/gtest.h>

#include "admin/services/tests/extension_test_support.h"
#include "testsupport/files.h"

namespace svctest {
namespace {

class RemoteServerNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    logs_ = freshLogs();
    console_ = loopbackConsole();
  }
  Json request(const std::string& what, const std::vector<std::string>& node, const std::string& more = "") {
    return (*console_)(R"({"do":")" + what + R"(","path":)" + serverPath(node, kRemote) + more + "}");
  }
  Logs logs_;
  std::unique_ptr<Console> console_;
};

TEST_F(RemoteServerNodes, LogsComeThroughTheMessagesObjectAndStayUntouched) {
  writeFile(logs_.pop + "/POP-Activity-1.log", "0123456789");
  writeFile(logs_.pop + "/pop-activity-2.log", "01");
  writeFile(logs_.pop + "/other.log", "x");
  Json node = request("node", {"Services", "POP"});
  EXPECT_EQ(text(node.member("key")), std::string("nodPOPS\t") + kRemote);
  const std::vector<std::string> activity = {"Services", "POP", "Logs", "Activity"};
  Json reply = request("select", activity, R"(,"sort":{"column":"t1"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "view.tag")), "logitems");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"POP-Activity-1.log", "pop-activity-2.log"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"10", "2"}));
  EXPECT_EQ(text(&at(reply, "view.rows.0.tag")), logs_.pop + "/POP-Activity-1.log");
  // Neither viewed nor deleted from here.
  reply = request("activate", activity, R"(,"rows":["POP-Activity-1.log"])");
  EXPECT_EQ(at(reply, "prompts").items.size(), 0u);
  reply = request("verb", activity, R"(,"rows":["POP-Activity-1.log"],"verb":"delete","answers":["yes"])");
  EXPECT_FALSE(ok(reply));
  EXPECT_TRUE(testsupport::Exists(logs_.pop + "/POP-Activity-1.log"));
  // The service's menu: inactive, the dialog acting on this machine only.
  EXPECT_EQ(treetest::menuStates(request("menu", {"Services", "POP"})),
            (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService:inactive"}));
  EXPECT_EQ(treetest::menuStates(request("menu", {"Connectors", "Postoffice"})),
            (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService:inactive"}));
}

TEST_F(RemoteServerNodes, QueuesListTheirMessageFilesOnly) {
  const std::string outgoing = treetest::store().queues + "/SF/Outgoing";
  treetest::queueItem(outgoing, "A1.MAI", "Sender=x\r\n", "0123");
  treetest::queueItem(outgoing, "b2.mai", "Sender=y\r\n", "01");
  writeFile(outgoing + "/notes.txt", "x");
  const std::vector<std::string> queue = {"Connectors", "Postoffice", "Queues", "Outbound"};
  Json reply = request("select", queue, R"(,"sort":{"column":"t1"})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(column(reply), (std::vector<std::string>{"A1.MAI", "b2.mai"}));
  // The list carries the log tag: a double click opens nothing.
  EXPECT_EQ(text(&at(reply, "view.tag")), "logitems");
  EXPECT_EQ(at(request("activate", queue, R"(,"rows":["A1.MAI"])"), "prompts").items.size(), 0u);
}

TEST_F(RemoteServerNodes, PagesHideBrowseAndCheckNoFolderOfThisMachine) {
  setDword(kImapKey, "Activity Log Enabled", 1);
  Json reply = request("verb", {"Services", "IMAP"}, R"(,"verb":"properties")");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const std::string id = std::to_string(sheetId(reply));
  reply = (*console_)(R"({"do":"page","sheet":)" + id + R"(,"page":"Logging"})");
  const Json* browse = sheetControl(sheetOf(reply), "Logging", "cmdBrowseActivity");
  ASSERT_NE(browse, nullptr);
  EXPECT_FALSE(browse->member("visible")->boolean);
  EXPECT_FALSE(sheetControl(sheetOf(reply), "Logging", "cmdBrowseDebug")->member("visible")->boolean);
  // A folder this machine does not have is the other server's business.
  (*console_)(R"({"do":"set","sheet":)" + id + R"(,"page":"Logging","control":"txtActivityLogPath","value":"/far/away"})");
  reply = (*console_)(R"({"do":"ok","sheet":)" + id + "}");
  EXPECT_TRUE(at(reply, "applied").boolean) << zv::writeJson(reply);
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  EXPECT_EQ(stored(kImapKey, "Activity Log Directory"), "sz:/far/away");
  // The W3C dialog has no Browse either.
  reply = request("verb", {"Services", "IMAP"}, R"(,"verb":"properties")");
  const std::string again = std::to_string(sheetId(reply));
  (*console_)(R"({"do":"page","sheet":)" + again + R"(,"page":"Logging"})");
  (*console_)(R"({"do":"set","sheet":)" + again + R"(,"page":"Logging","control":"chkEnableLogging","value":"1"})");
  reply = (*console_)(R"({"do":"press","sheet":)" + again + R"(,"page":"Logging","control":"cmdLogging"})");
  ASSERT_TRUE(reply.member("pending")) << zv::writeJson(reply);
  EXPECT_FALSE(formControl(*reply.member("pending")->member("form"), "cmdBrowse")->member("visible")->boolean);
}

}  // namespace
}  // namespace svctest
