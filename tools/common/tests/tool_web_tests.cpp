// --ui=web: the test window through the web console, over HTTP as a
// program prints its address, and in a real browser.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "platform/console-web/tests/browser_support.h"
#include "platform/console-web/tests/web_test_client.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "tools/common/tests/probe/test_window.h"
#include "tools/common/tests/tool_test_home.h"
#include "tools/common/tool_web.h"

namespace {

using zv::Json;
namespace tools = zv::tools;

// Drives the test window through the web front in two ways. In the first, a separate program is
// started, its printed address is split into port and token, the token is traded for a session,
// and JSON commands are posted whose replies name what now waits for an answer. In the second, the
// window and its console run inside the test process and a real browser clicks through the page.
// Both end by closing the window and checking that its end was noticed.
Json parse(const std::string& text) {
  auto parsed = zv::parseJson(text);
  return parsed ? *parsed : Json::null();
}

// Once a name is not found the pointer stays null, so a bad path gives "<missing>" in the failed
// expectation instead of a crash. Values other than strings come back as JSON text: true as
// "true", a number as its digits.
std::string member(const Json& value, std::initializer_list<const char*> path) {
  const Json* here = &value;
  for (const char* name : path) {
    here = here ? here->member(name) : nullptr;
  }
  if (!here) return "<missing>";
  return here->kind == Json::Kind::String ? here->text : zv::writeJson(*here);
}

// One browser-less session: the token exchanged for a cookie, requests posted.
class ApiClient {
 public:
  ApiClient(int port, const std::string& token) : port_(port), host_("127.0.0.1:" + std::to_string(port)) {
    auto r = webtest::request(port_, webtest::requestBytes("GET", "/?token=" + token, {{"Host", host_}}));
    std::string cookie = r.header("Set-Cookie");
    // Keeps only the name and value: "a=b; Path=/" becomes "a=b", as attributes are not sent back
    // to a server.
    cookie_ = cookie.substr(0, cookie.find(';'));
    auto session =
        webtest::request(port_, webtest::requestBytes("GET", "/api/session", {{"Host", host_}, {"Cookie", cookie_}}));
    // Comes last because the session request itself needs the cookie.
    csrf_ = member(parse(session.body), {"csrf"});
  }
  Json operator()(const std::string& body) {
    // Sends what a page served from this address would: an Origin that matches Host, the session's
    // cookie and its CSRF value.
    webtest::Headers h{{"Host", host_},
                       {"Origin", "http://" + host_},
                       {"Content-Type", "application/json"},
                       {"Cookie", cookie_},
                       {"X-CSRF-Token", csrf_}};
    auto r = webtest::request(port_, webtest::requestBytes("POST", "/api", h, body), 60000);
    // EXPECT and not ASSERT, since a fatal check cannot be used in a function that returns a
    // value.
    EXPECT_EQ(r.status, 200) << r.body;
    return parse(r.body);
  }

 private:
  int port_;
  std::string host_, cookie_, csrf_;
};

// Owns the child process: the destructor stops it unless pid is -1. A test that has waited for the
// end itself must reset pid, or a number no longer belonging to the child would be used.
struct WebProgram {
  pid_t pid = -1;
  std::string output = tooltest::home("run/probe-web.txt");
  std::string address;
  int port = 0;
  std::string token;

  bool start() {
    ::unlink(output.c_str());
    pid = testsupport::StartProgram({TOOL_WINDOW_PROBE, "--ui=web"}, output);
    if (pid < 0) return false;
    // The old output file was removed just before the start, so a line end can only come from this
    // run; waiting for it keeps a half-written address from being parsed.
    bool printed = testsupport::WaitFor([&] { return testsupport::ReadBytes(output).find('\n') != std::string::npos; }, 60000);
    if (!printed) return false;
    address = testsupport::ReadBytes(output);
    address.resize(address.find('\n'));
    // The last colon is the one before the port, as the scheme has one too. From ":8080/?token=ab"
    // atoi reads 8080 and stops at the slash, and skipping the 6 characters of "token=" leaves
    // "ab".
    size_t colon = address.rfind(':');
    port = std::atoi(address.c_str() + colon + 1);
    token = address.substr(address.find("token=") + 6);
    return port > 0 && !token.empty();
  }
  ~WebProgram() {
    if (pid > 0) testsupport::StopProgram(pid, 10000);
  }
};

TEST(ToolWeb, AProgramPrintsItsAddressAndEndsWithItsWindow) {
  WebProgram program;
  ASSERT_TRUE(program.start()) << testsupport::ReadBytes(program.output);
  EXPECT_EQ(program.address, "http://127.0.0.1:" + std::to_string(program.port) + "/?token=" + program.token);
  EXPECT_EQ(testsupport::ReadBytes(tooltest::home("run/tool-window-probe-token")), program.token + "\n");
  ApiClient api(program.port, program.token);

  Json reply = api(R"({"do":"tree"})");
  EXPECT_EQ(member(reply, {"pending", "kind"}), "form");
  EXPECT_EQ(member(reply, {"pending", "form", "title"}), "Probe Window");
  std::string id = member(reply, {"pending", "form", "id"});
  // The id is put in without quotes, in the JSON form that member() returned.
  reply = api(R"({"do":"press","form":)" + id + R"(,"control":"cmdAsk"})");
  // The reply arrives while the click handler is still waiting in its box, so what is pending is
  // the question and not the form.
  EXPECT_EQ(member(reply, {"pending", "text"}), "Do you want to go on?");
  reply = api(R"({"do":"answer","answer":"yes"})");
  // The answer lets the handler finish, after which the form is pending again.
  EXPECT_EQ(member(reply, {"pending", "form", "name"}), "frmProbe");
  reply = api(R"({"do":"press","form":)" + id + R"(,"control":"cmdClose"})");
  EXPECT_EQ(member(reply, {"closed"}), "true");
  EXPECT_EQ(testsupport::WaitProgram(program.pid, 60000), 0);
  program.pid = -1;
  // The token file lives only as long as the program.
  EXPECT_FALSE(testsupport::Exists(tooltest::home("run/tool-window-probe-token")));
}

TEST(ToolWeb, AProgramEndsOnSigterm) {
  WebProgram program;
  ASSERT_TRUE(program.start()) << testsupport::ReadBytes(program.output);
  ::kill(program.pid, SIGTERM);
  // An exit code of 0 means the program ended in its own way on the signal.
  EXPECT_EQ(testsupport::WaitProgram(program.pid, 60000), 0);
  program.pid = -1;
}

class ToolBrowserTest : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<tools::ToolWebWindow>(tools::ToolWindowSpec{
        .name = "Probe Tool", .makeMainWindow = [] { return tooltest::newProbeWindow(false); }});
    // The page does not end its start while the window, its first dialog,
    // is open: wait for the dialog rather than for the page's start.
    requireBrowser();
    // A skip or a fatal failure inside requireBrowser leaves only that function, so it has to be
    // asked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    console_ = std::make_unique<zv::consoleweb::WebConsole>(window_->options());
    std::string error;
    ASSERT_TRUE(console_->start(error)) << error;
    std::string work = testsupport::FreshFolder(tooltest::home("browser"));
    ASSERT_TRUE(browser_.start(work, error)) << error;
    ASSERT_TRUE(browser_.open(console_->address())) << browser_.lastError();
    // Set last, so the test body does nothing if any step above gave up.
    ready_ = true;
  }
  // The base class cleans up first, while the window whose options the console was built from
  // still exists.
  void TearDown() override {
    BrowserTest::TearDown();
    window_.reset();
  }
  bool waitScript(const std::string& script) { return browser_.waitUntil(script, 60000); }
  std::unique_ptr<tools::ToolWebWindow> window_;
};

TEST_F(ToolBrowserTest, TheWindowIsADialogOfThePage) {
  if (!ready_) return;
  ASSERT_TRUE(waitScript("return !!document.querySelector('.dialog.form [data-control=cmdAsk]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .dialog-title span")), "Probe Window");
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdAsk]"));
  ASSERT_TRUE(waitScript("return !!document.querySelector('.dialog.prompt button[data-answer=yes]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")), "Do you want to go on?");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=yes]"));
  // The status text proves that the answer went through the page to the handler and back.
  ASSERT_TRUE(waitForText(".dialog.form .ctl", "yes"));
  keepScreenshot("tool-window");
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdClose]"));
  // The click returns before the window has finished closing, so its state is polled.
  ASSERT_TRUE(testsupport::WaitFor([&] { return window_->closed(); }, 60000));
  ASSERT_TRUE(waitScript("return !document.querySelector('.dialog');"));
}

}  // namespace
