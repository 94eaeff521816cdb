// The List Server node's queue details, Start and Stop of the real list
// connector installed with -install, a server that counts as remote
// ("127.0.0.1", reached on loopback), and a zelvane-admin script transcript.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "admin/lists/tests/ls_test_support.h"
#include "platform/paths.h"
#include "platform/service.h"
#include "testsupport/processes.h"

namespace lstest {
namespace {

using Texts = std::vector<std::string>;
namespace service = zv::service;

// A zone five hours west of UTC without daylight saving, for this process.
class WestOfUtc {
 public:
  // Copies the old value into old_ before setenv runs, because setenv may invalidate the pointer
  // that getenv returned. had_ tells an unset TZ from one set to an empty string.
  WestOfUtc() {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (old) old_ = old;
    // In this notation the number counts hours west of UTC, and giving no second zone name leaves
    // out daylight saving. Time 0 therefore reads 1969-12-31 19:00:00 whatever zone the machine is
    // in.
    setenv("TZ", "EST5", 1);
    tzset();
  }
  // Puts TZ back as it was, unset if it was unset, and calls tzset again so that later tests in
  // the same process don't keep the shifted zone.
  ~WestOfUtc() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

// Returns the last prompt of kind "form", or null when the reply has none. The pointer is taken
// from the reply's prompts, so the reply must outlive it.
const Json* formOf(const Json& reply) {
  const Json* form = nullptr;
  for (const auto& p : at(reply, "prompts").items)
    if (text(p.member("kind")) == "form") form = p.member("form");
  return form;
}

// The order of names here is the order in which the tests list their expected values. The form
// must hold all seven boxes, since a lookup result is dereferenced unchecked.
Texts boxes(const Json& form) {
  Texts out;
  for (const char* name : {"txtSender", "txtRecipients", "txtRetryCount", "txtStatus", "txtPriority", "txtCreated",
                           "txtNextSendTime"})
    out.push_back(text(formControl(form, name)->member("value")));
  return out;
}

// Opens the same queue item three times: with both its files present, with its message file
// removed, and with the item file removed too.
TEST(Details, ExactKeysValuesWithEqualsLocalTimesAndAVanishedItem) {
  WestOfUtc zone;
  Folders f = freshLs();
  Console console;
  // The recipient holds a second "=", so a value must run from the first one to the end of the
  // line. SENDER and status repeat earlier keys in another case, and the earlier values are the
  // ones expected below.
  treetest::queueItem(f.outgoing, "A.MAI",
                      "Recipients=[SMTP:x=y@example.org]\r\nSender=[SMTP:a@example.org]\r\nRetries=2\r\n"
                      "Priority=Normal\r\nStatus=Unsent\r\nTimeAcquired=0\r\nNextSendTime=86400\r\n"
                      "SENDER=[SMTP:other@example.org]\r\nstatus=Other\r\n",
                      "Subject: hi\r\n\r\nbody\r\n");
  const std::string outbound = lsPath({"Queues", "Outbound"});
  console(R"({"do":"select","path":)" + outbound + "}");
  // Answers are used up in the order the prompts appear: the first presses "View..." on the form,
  // the second closes it. The viewed message is therefore prompt 1.
  Json reply = console(R"({"do":"activate","path":)" + outbound +
                       R"(,"rows":["A.MAI"],"answers":[{"press":"cmdView"},{"press":"cmdClose"}]})");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  const Json* form = formOf(reply);
  ASSERT_NE(form, nullptr) << zv::writeJson(reply);
  EXPECT_EQ(text(form->member("title")), "Messages");
  // The two times are 0 and 86400 seconds shown five hours west: 19:00 on December 31 and 19:00
  // one day later.
  EXPECT_EQ(boxes(*form), (Texts{"[SMTP:a@example.org]", "[SMTP:x=y@example.org]", "2", "Unsent", "Normal",
                                 "1969-12-31 19:00:00", "1970-01-01 19:00:00"}));
  EXPECT_EQ(text(prompt(reply, 1).member("text")), "Subject: hi\r\n\r\nbody\r\n");
  // Its message gone: "View..." warns.
  removeFile(f.outgoing + "/messages/A.MAI");
  reply = console(R"({"do":"activate","path":)" + outbound +
                  R"(,"rows":["A.MAI"],"answers":[{"press":"cmdView"},"ok",{"press":"cmdClose"}]})");
  // A form gives an empty prompt text, so the list reads form, warning, form again. The dialog
  // survives the failed view and still needs its own cmdClose.
  EXPECT_EQ(promptTexts(reply), (Texts{"", "Error trying to view file. It may have been processed.", ""}))
      << zv::writeJson(reply);
  // Processed since the list was made: the warning, then the empty dialog.
  removeFile(f.outgoing + "/A.MAI");
  reply = console(R"({"do":"activate","path":)" + outbound + R"(,"rows":["A.MAI"],"answers":["ok",{"press":"cmdClose"}]})");
  EXPECT_EQ(promptTexts(reply), (Texts{"Could not open file, since it has already been processed.", ""}));
  EXPECT_EQ(text(prompt(reply, 0).member("title")), "Warning");
  EXPECT_EQ(text(prompt(reply, 0).member("icon")), "information");
  ASSERT_NE(formOf(reply), nullptr);
  EXPECT_EQ(boxes(*formOf(reply)), Texts(7, ""));
}

class ServiceControl : public ::testing::Test {
 protected:
  static constexpr char kService[] = "ZVLCS";
  void SetUp() override {
    freshLs();
    // Set before the first service call, so that the clean-up below and the calls in the test run
    // under the same setting.
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    service::remove(kService);
  }
  // Also runs when an ASSERT ended the test halfway, so a connector left running is stopped before
  // its registration is removed. If the query fails, there is nothing to stop.
  void TearDown() override {
    service::Status status;
    if (service::query(kService, status) && status.currentState != service::SERVICE_STOPPED)
      service::stop(kService, 20000);
    service::remove(kService);
  }
  // An item that can't be clicked comes back with ":inactive" after its name, so one comparison
  // covers both the items and their state.
  Texts menu() { return treetest::menuStates(console_(R"({"do":"menu","path":)" + lsPath() + "}")); }
  Json click(const std::string& item) {
    return console_(R"({"do":"click","path":)" + lsPath() + R"(,"item":")" + item + R"(","answers":["ok"]})");
  }
  // Gives 0 when the service can't be queried, for example after it has been removed.
  uint32_t state() {
    service::Status status;
    return service::query(kService, status) ? status.currentState : 0;
  }
  Console console_;
};

TEST_F(ServiceControl, StartAndStopOfTheListConnectorInstalledWithInstall) {
  // The connector registers itself here. Without that there is no service for the menu to offer,
  // hence the ASSERT on the exit code before anything else.
  auto installed = testsupport::RunProgram({ZV_APP_DIR "/zvlsc", "-install"}, treetest::home() + "/zvlsc-install.out",
                                           30000);
  ASSERT_EQ(installed.exitCode, 0) << installed.output;
  EXPECT_EQ(menu(), (Texts{"mnuStartService", "mnuStopService:inactive"}));
  Json reply = click("mnuStartService");
  ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
  // On a loaded machine the dialog may give up before the connector reports in.
  ASSERT_TRUE(testsupport::WaitFor([&] { return state() == service::SERVICE_RUNNING; }, 60000));
  EXPECT_EQ(menu(), (Texts{"mnuStartService:inactive", "mnuStopService"}));
  click("mnuStopService");
  // The click's reply is not examined. The polled service state decides, and the menu is read
  // after it has settled.
  ASSERT_TRUE(testsupport::WaitFor([&] { return state() == service::SERVICE_STOPPED; }, 60000));
  EXPECT_EQ(menu(), (Texts{"mnuStartService", "mnuStopService:inactive"}));
}

TEST(Remote, ARemoteServerHasTwoPageSheetsAndNoServiceControl) {
  Folders f = freshLs();
  treetest::Builder().postoffice("company").domain("company", "example.org");
  addList("company", "team");
  addMember("company", "team", "[SMTP:a@example.org]");
  writeFile(f.activity + "/LS-Activity-1.log", "x");
  // One real queue item and one file with another ending, so that the listing below has something
  // to leave out.
  treetest::queueItem(f.inbound, "R1.MAI", "Status=Unsent\r\nSender=[SMTP:r@example.org]\r\n", "m");
  writeFile(f.inbound + "/notes.txt", "x");
  auto console = loopbackConsole();
  // The path goes in as JSON text that is already encoded, and more is spliced in before the
  // closing brace, so it must start with a comma.
  auto request = [&](const std::string& what, const std::string& path, const std::string& more = "") {
    return (*console)(R"({"do":")" + what + R"(","path":)" + path + more + "}");
  };
  EXPECT_EQ(treetest::menuStates(request("menu", lsPath({}, kRemote))),
            (Texts{"mnuStartService:inactive", "mnuStopService:inactive"}));
  Json node = request("node", listsPath("company", {"team"}));
  ASSERT_TRUE(ok(node)) << zv::writeJson(node);
  // The key joins postoffice, "L", list and server with tabs. The server at the end sets it apart
  // from the same list on another server.
  EXPECT_EQ(text(&at(node, "key")), std::string("company\tL\tteam\t") + kRemote);
  EXPECT_EQ(column(request("select", listsPath("company", {"team"}))), (Texts{"[SMTP:a@example.org]"}));
  for (const std::string& path : {listsPath("company", {"team"}), listsPath("company")}) {
    // The Lists node reaches a sheet by adding a new list, the list itself by its properties. Both
    // must show the same two pages.
    Json reply = path == listsPath("company")
                     ? request("click", path, R"(,"item":"mnuListAdd")")
                     : request("verb", path, R"(,"verb":"properties")");
    ASSERT_TRUE(ok(reply)) << zv::writeJson(reply);
    Texts titles;
    for (const auto& page : at(reply, "sheet.pages").items) titles.push_back(text(page.member("title")));
    EXPECT_EQ(titles, (Texts{"General", "Options"})) << path;
  }
  // Its queue lists the ".MAI" entries; its log rows are neither deleted nor opened.
  EXPECT_EQ(column(request("select", lsPath({"Queues", "Inbound"}, kRemote))), (Texts{"R1.MAI"}));
  const std::string activity = lsPath({"Logs", "Activity"}, kRemote);
  EXPECT_EQ(column(request("select", activity)), (Texts{"LS-Activity-1.log"}));
  // The "yes" is there although no question is expected: had the delete asked, it would have gone
  // ahead. No prompt together with the surviving file shows that the verb did nothing.
  Json reply = request("verb", activity, R"(,"rows":["LS-Activity-1.log"],"verb":"delete","answers":["yes"])");
  EXPECT_TRUE(promptTexts(reply).empty()) << zv::writeJson(reply);
  EXPECT_TRUE(zv::path::exists(f.activity + "/LS-Activity-1.log"));
  EXPECT_TRUE(at(request("activate", activity, R"(,"rows":["LS-Activity-1.log"])"), "prompts").items.empty());
  // Its queue item's details come from ZVAOSP.MessageControl, without "View...".
  reply = request("activate", lsPath({"Queues", "Inbound"}, kRemote),
                  R"(,"rows":["R1.MAI"],"answers":[{"press":"cmdClose"}])");
  ASSERT_NE(formOf(reply), nullptr) << zv::writeJson(reply);
  EXPECT_EQ(text(formControl(*formOf(reply), "txtSender")->member("value")), "[SMTP:r@example.org]");
  // The button is still part of the form and is merely hidden, so the test reads its visible flag
  // instead of expecting a failed lookup.
  EXPECT_FALSE(formControl(*formOf(reply), "cmdView")->member("visible")->boolean);
}

TEST(Script, AListsMembersOverZelvaneAdminScript) {
  freshLs();
  treetest::Builder().postoffice("company");
  addList("company", "team");
  const std::string team = listsPath("company", {"team"});
  // Four requests, one to a line. The delete carries no answers, so it stops at its question and
  // the fourth line answers it. The add brings its answer along and finishes in one request.
  auto run = consoletest::runScript(
      R"({"do":"click","path":)" + team + R"(,"item":"mnuListMemberAdd","answers":[{"set":{"txtAddress":"a@example.org"},"press":"cmdOK"}]})" +
      "\n" + R"({"do":"select","path":)" + team + "}\n" + R"({"do":"verb","path":)" + team +
      R"(,"rows":["[SMTP:a@example.org]"],"verb":"delete"})" + "\n" + R"({"do":"answer","answer":"ok"})" + "\n");
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.replies.size(), 4u) << run.output;
  EXPECT_EQ(column(*zv::parseJson(run.replies[1])), (Texts{"[SMTP:a@example.org]"}));
  // The third reply holds the open question instead of a result. The deletion happens with the
  // next line, which the empty member list at the end confirms.
  EXPECT_EQ(pendingText(*zv::parseJson(run.replies[2])), "Are you sure you wish to delete this list member?");
  EXPECT_TRUE(members("company", "team").empty());
}

}  // namespace
}  // namespace lstest
