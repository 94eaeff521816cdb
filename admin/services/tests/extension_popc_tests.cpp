// The POP retrieval connector's node over a zvsetup installation: its tree
// below Connectors, its log lists, the inbound queue (the connector's own
// folder unless "Inbound Directory" is set, ".MAI" in any case, sizes from
// messages/), the details of a queued message, no deletes in the queue,
// Start and Stop of the real zvpopc installed with -install, and a server
// taken for remote.
#include <gtest/gtest.h>

#include <algorithm>

#include "admin/services/tests/extension_test_support.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace svctest {
namespace {

class Retrieval : public ::testing::Test {
 protected:
  void SetUp() override {
    logs_ = freshLogs();
    inbound_ = treetest::store().queues + "/POP/Inbound";
    testsupport::FreshFolder(inbound_);
  }
  Json request(const std::string& what, const std::vector<std::string>& below, const std::string& more = "") {
    return console_(R"({"do":")" + what + R"(","path":)" + serverPath(below) + more + "}");
  }
  Json select(const std::vector<std::string>& below, const std::string& more = "") {
    return request("select", below, more);
  }
  const std::vector<std::string> inboundNode_{"Connectors", "POP Retrieval", "Queues", "Inbound"};
  Logs logs_;
  std::string inbound_;
  Console console_;
};

TEST_F(Retrieval, TheNodeHangsBelowConnectorsWithItsLogsAndQueue) {
  ASSERT_TRUE(ok(request("expand", {"Connectors", "POP Retrieval", "Logs"})));
  ASSERT_TRUE(ok(request("expand", {"Connectors", "POP Retrieval", "Queues"})));
  Json reply = request("node", {"Connectors", "POP Retrieval"});
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "key")), "nodPOPC\tlocalhost");
  EXPECT_EQ(text(&at(reply, "tag")), "nodPOPC");
  EXPECT_EQ(column(select({"Connectors", "POP Retrieval"})), (std::vector<std::string>{"Logs", "Queues"}));
  EXPECT_EQ(column(select({"Connectors", "POP Retrieval", "Logs"})),
            (std::vector<std::string>{"Debug", "Activity", "W3C"}));
  EXPECT_EQ(column(select({"Connectors", "POP Retrieval", "Queues"})), (std::vector<std::string>{"Inbound"}));
}

TEST_F(Retrieval, LogListsTakeTheirPrefixesInAnyCaseTaggedWithTheListTag) {
  writeFile(logs_.retrieval + "/POPC-Activity-1.log", "0123456789", 300);
  writeFile(logs_.retrieval + "/popc-activity-2.log", "01234", 200);
  writeFile(logs_.retrieval + "/POP-Activity-3.log", "not the connector's", 100);
  writeFile(logs_.retrieval + "/POPC-Debug-1.log", "debug", 100);
  writeFile(logs_.retrieval + "/EX240101.LOG", "w3c", 50);
  Json reply = select({"Connectors", "POP Retrieval", "Logs", "Activity"});
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "view.tag")), "logitems");
  EXPECT_EQ(column(reply), (std::vector<std::string>{"popc-activity-2.log", "POPC-Activity-1.log"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"5", "10"}));
  EXPECT_EQ(text(&at(reply, "view.rows.1.tag")), "logitems\t" + logs_.retrieval + "/POPC-Activity-1.log");
  EXPECT_EQ(text(&at(reply, "view.rows.1.icon")), "4");
  EXPECT_EQ(column(select({"Connectors", "POP Retrieval", "Logs", "Debug"})),
            (std::vector<std::string>{"POPC-Debug-1.log"}));
  EXPECT_EQ(column(select({"Connectors", "POP Retrieval", "Logs", "W3C"})), (std::vector<std::string>{"EX240101.LOG"}));
  // The viewer opens the file; a failed delete says so without the path.
  const std::vector<std::string> debug{"Connectors", "POP Retrieval", "Logs", "Debug"};
  select(debug);
  reply = request("activate", debug, R"(,"rows":["POPC-Debug-1.log"])");
  ASSERT_EQ(at(reply, "prompts").items.size(), 1u) << zv::writeJson(reply);
  EXPECT_EQ(text(prompt(reply, 0).member("text")), "debug");
  select(debug);
  removeFile(logs_.retrieval + "/POPC-Debug-1.log");
  reply = request("verb", debug, R"(,"verb":"delete","rows":["POPC-Debug-1.log"],"answers":["yes","ok"])");
  EXPECT_EQ(promptTexts(reply).back(), "Unable to delete log file.");
}

TEST_F(Retrieval, TheInboundQueueIsTheConnectorsOwnUnlessTheValueIsSet) {
  treetest::queueItem(inbound_, "A1.MAI", "Sender=[SMTP:far@example.net]\r\nStatus=UnDelivered\r\n", "0123456789");
  treetest::queueItem(inbound_, "b2.mai", "Sender=x\r\n", nullptr);
  writeFile(inbound_ + "/notes.txt", "not an item");
  writeFile(inbound_ + "/C3.MAI.tmp", "not an item");
  Json reply = select(inboundNode_);
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(text(&at(reply, "view.tag")), "queueitems");
  std::vector<std::string> names = column(reply);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A1.MAI", "b2.mai"}));
  for (const auto& row : at(reply, "view.rows").items) {
    const std::string name = text(&row.member("cells")->items.at(0));
    // Sizes come from messages/; a missing message file counts 0.
    EXPECT_EQ(text(&row.member("cells")->items.at(1)), name == "A1.MAI" ? "10" : "0") << name;
    EXPECT_EQ(text(row.member("tag")), "queueitems\t" + inbound_ + "/" + name);
    EXPECT_EQ(text(row.member("icon")), "5");
  }
  // A double click shows the details; queue items are never deleted.
  reply = request("activate", inboundNode_, R"(,"rows":["A1.MAI"],"answers":["cancel"])");
  const Json* form = nullptr;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "form") form = p.member("form");
  ASSERT_NE(form, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(text(formControl(*form, "txtSender")->member("value")), "[SMTP:far@example.net]");
  select(inboundNode_);
  reply = request("verb", inboundNode_, R"(,"rows":["A1.MAI"],"verb":"delete")");
  EXPECT_FALSE(ok(reply));
  EXPECT_TRUE(testsupport::Exists(inbound_ + "/A1.MAI"));
  // "Inbound Directory" set: that folder instead.
  const std::string other = treetest::store().root + "/popc-inbound";
  testsupport::FreshFolder(other);
  treetest::queueItem(other, "Z9.Mai", "Sender=y\r\n", "xy");
  setText(kPopcKey, "Inbound Directory", other);
  reply = select(inboundNode_);
  EXPECT_EQ(column(reply), (std::vector<std::string>{"Z9.Mai"}));
  EXPECT_EQ(column(reply, 1), (std::vector<std::string>{"2"}));
}

// The connector of the build, installed in the test's registry.
class RetrievalService : public Retrieval {
 protected:
  static constexpr char kConnector[] = ZV_APP_DIR "/zvpopc";

  void SetUp() override {
    Retrieval::SetUp();
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    auto installed = testsupport::RunProgram({kConnector, "-install"}, treetest::home() + "/popc-install.out", 15000);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
  }
  void TearDown() override {
    zv::service::Status status;
    if (zv::service::query("ZVPOPCS", status) && status.currentState != zv::service::SERVICE_STOPPED)
      zv::service::stop("ZVPOPCS", 10000);
    testsupport::RunProgram({kConnector, "-remove"}, treetest::home() + "/popc-remove.out", 15000);
  }
  std::vector<std::string> menu(Console& console, const std::string& server = "localhost") {
    return treetest::menuStates(console(R"({"do":"menu","path":)" + serverPath({"Connectors", "POP Retrieval"}, server) + "}"));
  }
  Json click(const std::string& item) {
    return console_(R"({"do":"click","path":)" + serverPath({"Connectors", "POP Retrieval"}) + R"(,"item":")" + item +
                    R"(","answers":[]})");
  }
  uint32_t state() {
    zv::service::Status status;
    return zv::service::query("ZVPOPCS", status) ? status.currentState : 0;
  }
};

TEST_F(RetrievalService, StartAndStopFollowTheConnector) {
  EXPECT_EQ(menu(console_), (std::vector<std::string>{"mnuStartService", "mnuStopService:inactive"}));
  Json reply = click("mnuStartService");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(treetest::afterServiceControl(reply), (std::vector<std::string>{}));
  EXPECT_EQ(state(), zv::service::SERVICE_RUNNING);
  EXPECT_EQ(menu(console_), (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService"}));
  reply = click("mnuStopService");
  EXPECT_EQ(treetest::afterServiceControl(reply), (std::vector<std::string>{}));
  EXPECT_EQ(state(), zv::service::SERVICE_STOPPED);
  EXPECT_EQ(menu(console_), (std::vector<std::string>{"mnuStartService", "mnuStopService:inactive"}));
  // A server taken for remote: both inactive, whatever the service does here.
  std::unique_ptr<Console> remote = loopbackConsole();
  EXPECT_EQ(menu(*remote, kRemote), (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService:inactive"}));
}

}  // namespace
}  // namespace svctest
