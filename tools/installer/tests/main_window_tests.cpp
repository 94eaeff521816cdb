// The installer's main window through the tool window front's requests:
// the list and its descriptions, the password rules, the actions with
// their messages and dialogs, and View Log.
#include <gtest/gtest.h>

#include "platform/json_text.h"
#include "platform/registry.h"
#include "platform/system/metabase.h"
#include "testsupport/files.h"
#include "tools/common/tool_window.h"
#include "tools/installer/installer.h"
#include "tools/installer/routines.h"
#include "tools/installer/tests/installer_test_support.h"
#include "tools/installer/tests/web_test_support.h"

namespace {

namespace mb = zv::system::metabase;
using zv::Json;
using zv::reg::Hive;

const std::string kPolicyKey = "SOFTWARE\\Zelvane\\Zelvane\\Security";

const Json* controlOf(const Json& form, const std::string& name) {
  if (const Json* controls = form.member("controls"))
    for (const Json& c : controls->items)
      if (const Json* n = c.member("name"); n && n->text == name) return &c;
  return nullptr;
}

std::string field(const Json& object, const char* name) {
  const Json* m = object.member(name);
  if (!m) return "<none>";
  if (m->kind == Json::Kind::Boolean) return m->boolean ? "true" : "false";
  if (m->kind == Json::Kind::Number) return std::to_string(m->integer);
  return m->text;
}

struct MainWindow : webtest::WebFixture {
  void SetUp() override {
    WebFixture::SetUp();
    zv::reg::deleteValue(Hive::LocalMachine, kPolicyKey, "Service Policy");
  }
  void open() {
    session = std::make_unique<zv::tools::ToolSession>(zv::tools::ToolWindowSpec{
        .name = zv::installer::kApplicationTitle, .makeMainWindow = [] { return zv::installer::newMainWindow(); }});
    reply = send(R"({"do":"window"})");
  }
  Json send(const std::string& request) {
    std::optional<Json> parsed = zv::parseJson(request);
    EXPECT_TRUE(parsed) << request;
    Json r = session->handle(*parsed);
    EXPECT_EQ(field(r, "ok"), "true") << zv::writeJson(r);
    return r;
  }
  // Choose an entry by its list text's number and press Execute.
  Json execute(int entry, const std::string& answers = "[]") {
    const Json* list = controlOf(*reply.member("form"), "lstActions");
    std::string item = list->member("items")->items.at(static_cast<size_t>(entry)).text;
    send(R"({"do":"set","control":"lstActions","value":)" + zv::writeJson(Json::fromText(item)) + "}");
    reply = send(R"({"do":"press","control":"CmdExecute","answers":)" + answers + "}");
    return reply;
  }
  std::string controlField(const std::string& name, const char* what) {
    const Json* c = controlOf(*reply.member("form"), name);
    return c ? field(*c, what) : "<no control>";
  }
  std::vector<std::string> prompts(const Json& r) {
    std::vector<std::string> out;
    for (const Json& p : r.member("prompts")->items)
      out.push_back(field(p, "kind") + "|" + field(p, "title") + "|" + field(p, "text") + "|" + field(p, "icon"));
    return out;
  }
  std::unique_ptr<zv::tools::ToolSession> session;
  Json reply;
};

const std::string kAccountsPrompt =
    "input|Zelvane System Account Passwords|Please enter the password for the Zelvane Service Accounts (IZV_ADMIN "
    "and IZV_USER). This password should be alphanumeric and 8 characters or longer.|";

TEST_F(MainWindow, ListAndDescriptions) {
  open();
  EXPECT_EQ(field(*reply.member("form"), "title"), "Zelvane System Configuration Utility");
  EXPECT_EQ(controlField("lstActions", "selected"), "0");
  EXPECT_EQ(controlField("lblDescription", "label"),
            "Sets the file permissions on the entire Zelvane message store and ensures that Zelvane accounts have "
            "access to such resources");
  EXPECT_EQ(controlField("CmdExecute", "enabled"), "true");
  const Json* items = controlOf(*reply.member("form"), "lstActions")->member("items");
  ASSERT_EQ(items->items.size(), 14u);
  EXPECT_EQ(items->items[9].text, "11. Apply Strict Server Security Policy (Advanced Configuration Only)");
  EXPECT_EQ(items->items[12].text, "14. Manage Web Mail Host URLs (Host Headers)");
  execute(4, R"([])");
  EXPECT_EQ(controlField("lblDescription", "label"),
            "Set IIS Application Isolation Levels (Low -> In Process) (Not Recommended)");

  zv::reg::setString(Hive::LocalMachine, kPolicyKey, "Service Policy", " applied ");
  open();
  items = controlOf(*reply.member("form"), "lstActions")->member("items");
  EXPECT_EQ(items->items[9].text, "10.Remove Strict Server Security Policy");
}

TEST_F(MainWindow, PasswordRules) {
  open();
  // Cancelled: nothing runs, nothing is shown, the window is usable again.
  Json r = execute(0, R"(["cancel"])");
  EXPECT_EQ(prompts(r), std::vector<std::string>{kAccountsPrompt});
  EXPECT_EQ(controlField("CmdExecute", "enabled"), "true");
  EXPECT_EQ(controlField("lstActions", "enabled"), "true");
  // The prompt proposes a fresh 13-character password each time.
  std::string first = field(r.member("prompts")->items[0], "default");
  EXPECT_EQ(first.size(), 13u);
  r = execute(0, R"([{"text":"Seven77"},"ok"])");
  EXPECT_EQ(prompts(r), (std::vector<std::string>{
                            kAccountsPrompt, "message|Error|The password is not long enough. Please try again.|error"}));
  EXPECT_NE(field(r.member("prompts")->items[0], "default"), first);
  EXPECT_TRUE(installertest::logMessages().empty());
}

TEST_F(MainWindow, WebMailActionWithTheSiteChoiceAndViewLog) {
  open();
  Json r = execute(1, R"([{"text":"Window-Pa55"},{"press":"CmdOK"},"ok"])");
  std::vector<std::string> shown = prompts(r);
  ASSERT_EQ(shown.size(), 3u) << zv::writeJson(r);
  EXPECT_EQ(shown[0], kAccountsPrompt);
  EXPECT_EQ(shown[1].rfind("form|Select WebMail Web Root|", 0), 0u) << shown[1];
  EXPECT_EQ(shown[2], "message|Operation Status|Operation was completed sucessfully|information");
  const Json* site = r.member("prompts")->items[1].member("form");
  EXPECT_EQ(field(*controlOf(*site, "lstWebServers"), "value"), "(1) Default Web Site");
  EXPECT_EQ(field(*controlOf(*site, "lblWebApplication"), "label"), "ZVWebMail");
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc/1/ROOT/ZVWebMail").text("Path"), webtest::appDir() + "/WebMail");

  // View Log shows that action's lines, and never the password.
  reply = send(R"({"do":"press","control":"CmdViewLog","answers":[{"press":"CmdClose"}]})");
  const Json* view = reply.member("prompts")->items.at(0).member("form");
  std::string log = field(*controlOf(*view, "txtLog"), "value");
  EXPECT_NE(log.find("BEGIN INSTALLATION - WEBMAIL"), std::string::npos) << log;
  EXPECT_EQ(log.find("Window-Pa55"), std::string::npos);

  // Another action begins a new log.
  execute(4);
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc/1/ROOT/ZVWebMail").number("AppIsolated"), 0);
  reply = send(R"({"do":"press","control":"CmdViewLog","answers":[{"press":"CmdClose"}]})");
  view = reply.member("prompts")->items.at(0).member("form");
  EXPECT_EQ(field(*controlOf(*view, "txtLog"), "value").find("BEGIN INSTALLATION"), std::string::npos);
}

TEST_F(MainWindow, ResetVirtualDirectoriesOnBothPlatforms) {
  webtest::makeVirtualDirectory("IIS://localhost/w3svc/1/ROOT", "ZVWebMail",
                                {{"AuthFlags", mb::Value::ofNumber(4)}});
  open();
  Json r = execute(11, R"(["ok"])");
  EXPECT_EQ(prompts(r), std::vector<std::string>{"message|Operation Status|Operation was completed sucessfully.  You "
                                                 "should restart IIS to make the settings effective.|information"});
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc/1/ROOT/ZVWebMail").number("AuthFlags"), 1);

  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\services\\WEBMAIL", "ApplicationType", "ASPX");
  r = execute(11, R"([{"press":"cmdCancel"}])");
  ASSERT_EQ(prompts(r).size(), 1u);
  EXPECT_EQ(prompts(r)[0].rfind("form|ASP.NET Configuration Details|", 0), 0u);
  const Json* details = r.member("prompts")->items[0].member("form");
  EXPECT_EQ(field(*controlOf(*details, "lstVersions"), "value"), "v2.0.50727 32-Bit");
  r = execute(11, R"([{"press":"cmdApply"},"ok"])");
  EXPECT_EQ(prompts(r).back(), "message|Operation Status|Operation was completed sucessfully. You should restart "
                               "IIS to make the settings effective.|information");
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc/1/ROOT/ZVWebMail").text("AppPoolId"), "ZelvaneAppPool");
}

TEST_F(MainWindow, HostHeaderDialogs) {
  open();
  Json r = execute(12, R"([{"press":"CmdAdd"},{"set":{"TxtHostName":"mail","txtPort":"port"},"press":"CmdOK"},"ok",
                           {"set":{"txtPort":"8080.4"},"press":"CmdOK"},{"press":"cmdCancel"}])");
  std::vector<std::string> shown = prompts(r);
  ASSERT_GE(shown.size(), 3u) << zv::writeJson(r);
  EXPECT_EQ(shown[0].rfind("form|WebMail-IIS Host Headers|", 0), 0u) << shown[0];
  EXPECT_EQ(shown[1].rfind("form|IIS Host Header|", 0), 0u) << shown[1];
  EXPECT_EQ(shown[2], "message|Error|The port number must be an integer number|warning");
  int site = 0;
  for (const mb::Object& s : mb::Object::open("IIS://localhost/w3svc").children())
    if (s.text("ServerComment") == "Zelvane WebMail") site = std::atoi(s.Name().c_str());
  ASSERT_GT(site, 0);
  EXPECT_EQ(mb::Object::open("IIS://localhost/w3svc/" + std::to_string(site)).list("ServerBindings"),
            (std::vector<std::string>{"127.0.0.1:80:WebMail.localhost", ":8080:mail"}));
}

}  // namespace

namespace {

TEST_F(MainWindow, FailurePassedUpIsShownAndTheWindowStays) {
  zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory", " ");
  open();
  Json r = execute(1, R"([{"text":"Window-Pa55"},{"press":"CmdOK"},"ok"])");
  std::vector<std::string> shown = prompts(r);
  ASSERT_EQ(shown.size(), 3u) << zv::writeJson(r);
  EXPECT_EQ(shown[2], "message|Zelvane Installer|Error in InstallWebMail 0 Could not retrieve Zelvane application "
                      "directory from registry.|error");
  EXPECT_EQ(field(r, "closed"), "<none>");
  EXPECT_EQ(controlField("CmdExecute", "enabled"), "true");
  auto lines = installertest::logMessages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Could not retrieve Zelvane application directory from registry."),
            lines.end());
}

TEST_F(MainWindow, StrictPolicyAsksForTheSystemAccountPassword) {
  open();
  Json r = execute(9, R"(["cancel"])");
  EXPECT_EQ(prompts(r), std::vector<std::string>{
                            "input|Zelvane System Service Password|Please enter a new password for the Zelvane System "
                            "Service Account (IZV_SYSTEM). This password should be alphanumeric and 8 characters or "
                            "longer.|"});
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, kPolicyKey, "Service Policy"));
}

}  // namespace

namespace {

TEST_F(MainWindow, CommonInstallation) {
  // Without a data directory no folder is granted and nothing is asked.
  zv::reg::deleteValue(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Data Directory");
  open();
  Json r = execute(0, R"([{"text":"Common-Pa55"},"ok"])");
  std::vector<std::string> shown = prompts(r);
  ASSERT_EQ(shown.size(), 2u) << zv::writeJson(r);
  EXPECT_EQ(shown[1], "message|Operation Status|Operation was completed sucessfully|information");
  auto lines = installertest::logMessages();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "END INSTALLATION - COMMON"), lines.end());
  EXPECT_EQ(testsupport::ReadBytes(installertest::logPath()).find("Common-Pa55"), std::string::npos);
  // The password is stored for later runs, encrypted.
  std::string hash = zv::reg::getString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane\\System", "Hash").value_or("");
  EXPECT_FALSE(hash.empty());
  EXPECT_EQ(hash.find("Common-Pa55"), std::string::npos);
}

}  // namespace
