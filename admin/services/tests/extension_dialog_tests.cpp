// The "Messages" details of a queued item and the "Service Control" dialog
// of the extensions' menus: the fields of a command file in a zone west of
// UTC, "View...", a vanished or unreadable item; the menu's states and the
// real postoffice connector installed with -install started and stopped,
// and a service that is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "admin/common/extension_service_control.h"
#include "admin/console/mod_services.h"
#include "admin/services/tests/extension_test_support.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"

namespace svctest {
namespace {

// A zone five hours west of UTC without daylight saving, for this process.
class WestOfUtc {
 public:
  WestOfUtc() {
    const char* old = getenv("TZ");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TZ", "EST5", 1);
    tzset();
  }
  ~WestOfUtc() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

class Details : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLogs();
    outgoing_ = treetest::store().queues + "/SF/Outgoing";
    console_(R"({"do":"select","path":)" + node_ + "}");
  }
  Json open(const std::string& row, const std::string& answers = R"(["cancel"])") {
    console_(R"({"do":"select","path":)" + node_ + "}");
    return console_(R"({"do":"activate","path":)" + node_ + R"(,"rows":[)" + quoted(row) + R"(],"answers":)" +
                    answers + "}");
  }
  // The boxes of the details form of a prompt.
  static std::vector<std::string> boxes(const Json& form) {
    std::vector<std::string> out;
    for (const char* name : {"txtSender", "txtRecipients", "txtRetryCount", "txtStatus", "txtPriority", "txtCreated",
                             "txtNextSendTime"})
      out.push_back(text(formControl(form, name)->member("value")));
    return out;
  }
  const Json& formOf(const Json& reply) {
    for (const auto& p : at(reply, "prompts").items)
      if (text(p.member("kind")) == "form") return *p.member("form");
    static const Json none;
    ADD_FAILURE() << "no form in " << zv::writeJson(reply);
    return none;
  }
  std::string outgoing_;
  const std::string node_ = serverPath({"Connectors", "Postoffice", "Queues", "Outbound"});
  Console console_;
};

TEST_F(Details, TheFieldsOfTheCommandFileInLocalTime) {
  WestOfUtc zone;
  treetest::queueItem(outgoing_, "A1.MAI",
                      "Recipients=[SF:Main/postmaster]\r\nSender=[SMTP:first@example.org]\r\nRetries=2\r\n"
                      "Priority=Normal\r\nStatus=UnDelivered\r\nTimeAcquired=0\r\nNextSendTime=86400\r\n"
                      "sender=[SMTP:ignored@example.org]\r\nSTATUS=ignored\r\nNote=a=b\r\n"
                      "Sender=[SMTP:a=b@example.org]\n",
                      "Subject: hello\r\n\r\nbody\r\n");
  Json reply = open("A1.MAI");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json& form = formOf(reply);
  EXPECT_EQ(text(form.member("title")), "Messages");
  EXPECT_EQ(text(form.member("name")), "frmMessageDetails");
  // Keys by their exact case; a later line wins; a value keeps its "=".
  EXPECT_EQ(boxes(form), (std::vector<std::string>{"[SMTP:a=b@example.org]", "[SF:Main/postmaster]", "2", "UnDelivered",
                                                   "Normal", "1969-12-31 19:00:00", "1970-01-01 19:00:00"}));
  EXPECT_TRUE(formControl(form, "cmdView")->member("visible")->boolean);
  EXPECT_TRUE(formControl(form, "txtSender")->member("locked")->boolean);
  // "View..." shows the message file; gone, it says so.
  reply = open("A1.MAI", R"([{"press":"cmdView"},{"press":"cmdClose"}])");
  ASSERT_GE(at(reply, "prompts").items.size(), 2u) << zv::writeJson(reply);
  EXPECT_EQ(text(prompt(reply, 1).member("kind")), "view");
  EXPECT_EQ(text(prompt(reply, 1).member("text")), "Subject: hello\r\n\r\nbody\r\n");
  removeFile(outgoing_ + "/messages/A1.MAI");
  reply = open("A1.MAI", R"([{"press":"cmdView"},"ok",{"press":"cmdClose"}])");
  EXPECT_EQ(text(prompt(reply, 1).member("text")), "Error trying to view file. It may have been processed.");
  EXPECT_EQ(text(prompt(reply, 1).member("title")), "Warning");
  EXPECT_EQ(text(prompt(reply, 1).member("icon")), "warning");
}

TEST_F(Details, AVanishedItemWarnsAndShowsAnEmptyDialog) {
  treetest::queueItem(outgoing_, "GONE.MAI", "Sender=x\r\nTimeAcquired=soon\r\n", "m");
  treetest::queueItem(outgoing_, "DIR.MAI", "Sender=x\r\n", "m");
  treetest::queueItem(outgoing_, "ODD.MAI", "Sender=odd\r\nTimeAcquired=soon\r\nNextSendTime=\r\n", "m");
  console_(R"({"do":"select","path":)" + node_ + "}");
  // A time that is no number leaves its box empty.
  EXPECT_EQ(boxes(formOf(open("ODD.MAI"))), (std::vector<std::string>{"odd", "", "", "", "", "", ""}));
  removeFile(outgoing_ + "/GONE.MAI");
  Json reply = console_(R"({"do":"activate","path":)" + node_ + R"(,"rows":["GONE.MAI"],"answers":["ok","cancel"]})");
  EXPECT_EQ(text(prompt(reply, 0).member("text")), "Could not open file, since it has already been processed.");
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(boxes(formOf(reply)), std::vector<std::string>(7, ""));
  // One that cannot be read as a file.
  removeFile(outgoing_ + "/DIR.MAI");
  testsupport::MakeFolder(outgoing_ + "/DIR.MAI");
  reply = console_(R"({"do":"activate","path":)" + node_ + R"(,"rows":["DIR.MAI"],"answers":["ok","cancel"]})");
  EXPECT_EQ(text(prompt(reply, 0).member("text")), "Could not read queue file.");
  EXPECT_EQ(text(prompt(reply, 0).member("icon")), "error");
}

// The postoffice connector of the build, installed in the test's registry.
class ServiceControl : public ::testing::Test {
 protected:
  static constexpr char kConnector[] = ZV_APP_DIR "/zvpoc";

  void SetUp() override {
    freshLogs();
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    auto installed = testsupport::RunProgram({kConnector, "-install"}, treetest::home() + "/install.out", 15000);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
  }
  void TearDown() override {
    zv::service::Status status;
    if (zv::service::query("ZVPOCS", status) && status.currentState != zv::service::SERVICE_STOPPED)
      zv::service::stop("ZVPOCS", 10000);
    testsupport::RunProgram({kConnector, "-remove"}, treetest::home() + "/remove.out", 15000);
  }
  std::vector<std::string> menu(const std::string& node) {
    return treetest::menuStates(console_(R"({"do":"menu","path":)" + node + "}"));
  }
  Json click(const std::string& node, const std::string& item, const std::string& answers = "[]") {
    return console_(R"({"do":"click","path":)" + node + R"(,"item":")" + item + R"(","answers":)" + answers + "}");
  }
  uint32_t state() {
    zv::service::Status status;
    return zv::service::query("ZVPOCS", status) ? status.currentState : 0;
  }
  Console console_;
};

TEST_F(ServiceControl, TheConnectorStartsAndStopsFromItsMenu) {
  const std::string node = serverPath({"Connectors", "Postoffice"});
  EXPECT_EQ(menu(node), (std::vector<std::string>{"mnuStartService", "mnuStopService:inactive"}));
  // The dialog follows the service until it runs, then closes without a word.
  Json reply = click(node, "mnuStartService");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(treetest::afterServiceControl(reply), (std::vector<std::string>{}));
  EXPECT_FALSE(reply.member("pending")) << zv::writeJson(reply);
  EXPECT_EQ(state(), zv::service::SERVICE_RUNNING);
  EXPECT_EQ(menu(node), (std::vector<std::string>{"mnuStartService:inactive", "mnuStopService"}));
  // The state a remote server's node reads through ZVAOSO.Services (here on loopback).
  zv::console::ModServices services(zv::console::platformServiceManager(), {});
  EXPECT_EQ(zv::console::ext::GetServiceStateOnHost(services, "ZVPOCS", kRemote), 4);
  reply = click(node, "mnuStopService");
  EXPECT_EQ(treetest::afterServiceControl(reply), (std::vector<std::string>{}));
  EXPECT_EQ(state(), zv::service::SERVICE_STOPPED);
  EXPECT_EQ(menu(node), (std::vector<std::string>{"mnuStartService", "mnuStopService:inactive"}));
  EXPECT_EQ(zv::console::ext::GetRemoteServiceState("ZVPOCS", kRemote), 1);
  EXPECT_EQ(zv::console::ext::GetServiceStateOnHost(services, "ZVPOCS", "localhost"), 1);
  EXPECT_EQ(zv::console::ext::GetRemoteServiceState("ZVNOSUCH", kRemote), 0);
}

TEST_F(ServiceControl, AServiceThatIsNotInstalledShowsTheManagersError) {
  const std::string http = serverPath({"Services", "HTTPMail"});
  // Not installed: the items keep what they had (active at first).
  EXPECT_EQ(menu(http), (std::vector<std::string>{"mnuStartService", "mnuStopService"}));
  Json reply = click(http, "mnuStartService", R"(["ok"])");
  ASSERT_EQ(at(reply, "prompts").items.size(), 2u) << zv::writeJson(reply);
  EXPECT_EQ(treetest::afterServiceControl(reply),
            (std::vector<std::string>{"Error - 1060: The specified service does not exist as an installed service."}));
  // A plain box with the extension's own title; the POP3 extension titles its box.
  EXPECT_EQ(text(prompt(reply, 1).member("icon")), "");
  EXPECT_EQ(text(prompt(reply, 1).member("title")), "ZVAdminHTTPMail");
  reply = click(serverPath({"Services", "POP"}), "mnuStopService", R"(["ok"])");
  EXPECT_EQ(text(prompt(reply, 1).member("text")),
            "Error - 1060: The specified service does not exist as an installed service.");
  EXPECT_EQ(text(prompt(reply, 1).member("icon")), "error");
  EXPECT_EQ(text(prompt(reply, 1).member("title")), "Error");
  // The menu that was inactive stays so while the state cannot be read.
  const std::string connector = serverPath({"Connectors", "Postoffice"});
  EXPECT_EQ(menu(connector), (std::vector<std::string>{"mnuStartService", "mnuStopService:inactive"}));
  testsupport::RunProgram({kConnector, "-remove"}, treetest::home() + "/remove.out", 15000);
  EXPECT_EQ(menu(connector), (std::vector<std::string>{"mnuStartService", "mnuStopService:inactive"}));
}

}  // namespace
}  // namespace svctest
