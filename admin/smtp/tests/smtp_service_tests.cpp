// Start and Stop of the SMTP node against a stand-in ZVSMTPCS installed in
// the test's registry: one that starts, one that stays start-pending, one
// that reports paused, and none at all; the menu's states for each, kept
// over a state that is neither stopped, running nor paused.
#include <gtest/gtest.h>

#include <cstdlib>

#include "admin/smtp/tests/smtp_test_support.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/api_session.h"
#include "platform/console-web/web_console.h"
#include "platform/service.h"
#include "testsupport/files.h"

namespace smtptest {
namespace {

namespace service = zv::service;

class ServiceControl : public ::testing::Test {
 protected:
  void SetUp() override {
    freshSmtp();
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    service::remove("ZVSMTPCS");
  }
  void TearDown() override {
    service::Status status;
    if (service::query("ZVSMTPCS", status) && status.currentState != service::SERVICE_STOPPED)
      service::stop("ZVSMTPCS", 20000);
    service::remove("ZVSMTPCS");
  }
  void install(const std::string& mode) {
    testsupport::WriteBytes(treetest::home() + "/fake-smtp-mode", mode + "\n");
    ASSERT_TRUE(service::install({"ZVSMTPCS", "Zelvane SMTP Service", SMTP_FAKE_CONNECTOR, service::SERVICE_DEMAND_START}));
  }
  std::vector<std::string> menu() { return treetest::menuStates(console_(R"({"do":"menu","path":)" + smtpPath() + "}")); }
  Json click(const std::string& item, const std::string& answers = "[]") {
    return console_(R"({"do":"click","path":)" + smtpPath() + R"(,"item":")" + item + R"(","answers":)" + answers + "}");
  }
  uint32_t state() {
    service::Status status;
    return service::query("ZVSMTPCS", status) ? status.currentState : 0;
  }
  Console console_;
};

const std::vector<std::string> kStopped = {"mnuStartService", "mnuStopService:inactive"};
const std::vector<std::string> kRunning = {"mnuStartService:inactive", "mnuStopService"};
const std::vector<std::string> kNeither = {"mnuStartService:inactive", "mnuStopService:inactive"};

TEST_F(ServiceControl, AStartThatCompletesAndAStopOfAStoppedService) {
  install("run");
  EXPECT_EQ(menu(), kStopped);
  // Stopping a stopped service: the first tick sees it stopped, nothing said.
  Json reply = click("mnuStopService");
  EXPECT_EQ(promptTexts(reply), (std::vector<std::string>{}));
  reply = click("mnuStartService");
  EXPECT_TRUE(ok(reply)) << zv::writeJson(reply);
  // The dialog is reported as shown, with the service it starts; it asks nothing.
  EXPECT_EQ(treetest::afterServiceControl(reply), (std::vector<std::string>{}));
  EXPECT_EQ(text(&at(reply, "prompts.0.form.controls.1.label")), "Zelvane SMTP Service");
  EXPECT_FALSE(reply.member("pending"));
  EXPECT_EQ(state(), service::SERVICE_RUNNING);
  EXPECT_EQ(menu(), kRunning);
  reply = click("mnuStopService");
  EXPECT_EQ(treetest::afterServiceControl(reply), (std::vector<std::string>{}));
  EXPECT_EQ(state(), service::SERVICE_STOPPED);
  EXPECT_EQ(menu(), kStopped);
}

TEST_F(ServiceControl, AStartThatStaysPendingTimesOutAndTheMenuKeepsItsStates) {
  install("pending");
  EXPECT_EQ(menu(), kStopped);
  Json reply = click("mnuStartService", R"(["ok"])");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  EXPECT_EQ(treetest::afterServiceControl(reply),
            (std::vector<std::string>{"Failed to start the service - Zelvane SMTP Service"}));
  EXPECT_EQ(text(prompt(reply, 1).member("icon")), "");
  EXPECT_EQ(text(prompt(reply, 1).member("title")), "ZVAdminSMTP");
  EXPECT_EQ(state(), service::SERVICE_START_PENDING);
  // Pending: the items stay as the last known state left them.
  EXPECT_EQ(menu(), kStopped);
}

TEST_F(ServiceControl, APausedServiceOffersNeither) {
  install("paused");
  click("mnuStartService", R"(["ok"])");
  ASSERT_EQ(state(), 7u);
  EXPECT_EQ(menu(), kNeither);
}

TEST_F(ServiceControl, WithoutTheServiceTheDialogShowsTheManagersError) {
  // Before any known state neither item is active.
  EXPECT_EQ(menu(), kNeither);
  install("run");
  EXPECT_EQ(menu(), kStopped);
  // Gone again: the items keep their states, and Start says why it cannot.
  service::remove("ZVSMTPCS");
  EXPECT_EQ(menu(), kStopped);
  Json reply = click("mnuStartService", R"(["ok"])");
  EXPECT_EQ(treetest::afterServiceControl(reply),
            (std::vector<std::string>{"Error - 1060: The specified service does not exist as an installed service."}));
  EXPECT_EQ(text(prompt(reply, 1).member("title")), "ZVAdminSMTP");
}

// The "Service Control" dialog, which its timer drives to the end, comes in
// prompts with no answer in both front ends: zelvane-admin script, and the
// web console's requests.
TEST_F(ServiceControl, TheDialogIsReportedByZelvaneAdminScriptAndTheWebConsole) {
  install("run");
  auto run = consoletest::runScript(R"({"do":"menu","path":)" + smtpPath() + "}\n" + R"({"do":"click","path":)" +
                                    smtpPath() + R"(,"item":"mnuStartService"})" + "\n");
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.replies.size(), 2u) << run.output;
  Json started = zv::parseJson(run.replies[1]).value_or(Json::null());
  EXPECT_TRUE(ok(started)) << run.replies[1];
  EXPECT_EQ(treetest::afterServiceControl(started), (std::vector<std::string>{}));
  EXPECT_FALSE(started.member("pending"));
  EXPECT_EQ(text(&at(started, "prompts.0.form.controls.0.label")),
            "Windows is attempting to start the following service on Local Computer...");
  EXPECT_EQ(state(), service::SERVICE_RUNNING);

  zv::consoleweb::WebConsoleOptions options;
  options.newHandler = [] { return std::make_unique<zv::consoleweb::HostRequestHandler>(); };
  zv::consoleweb::WebConsole web(std::move(options));
  std::string error;
  ASSERT_TRUE(web.start(error)) << error;
  const std::string address = web.address();
  webtest::ApiSession api(web.port(), address.substr(address.find("token=") + 6));
  ASSERT_TRUE(api.ready());
  Json path = zv::parseJson(smtpPath()).value_or(Json::array());
  api(Json::object({{"do", Json::fromText("menu")}, {"path", path}}));
  Json stopped = api(Json::object({{"do", Json::fromText("click")}, {"path", path}, {"item", Json::fromText("mnuStopService")}}));
  EXPECT_TRUE(ok(stopped)) << zv::writeJson(stopped);
  EXPECT_EQ(treetest::afterServiceControl(stopped), (std::vector<std::string>{}));
  EXPECT_EQ(text(&at(stopped, "prompts.0.form.controls.0.label")),
            "Windows is attempting to stop the following service on Local Computer...");
  EXPECT_EQ(state(), service::SERVICE_STOPPED);
  web.stop();
}

}  // namespace
}  // namespace smtptest
