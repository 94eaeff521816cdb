// zelvane-admin serve and the web console over the console host with the
// test console: the command's address line, token file and refusals; the
// protocol over HTTP in process (a tree snapshot, a delete through a pending
// Yes/No, an abandoned prompt); and the renderer in headless chromium: the
// tree, a list, a taskpad's dialog, a context menu, a sheet applied and
// reopened, a delete confirmed in a message box. A screenshot of each end
// state is kept in the build folder.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "admin/host/tests/serve_program.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/api_session.h"
#include "platform/console-web/tests/browser_support.h"
#include "platform/console-web/tests/web_test_client.h"
#include "platform/console-web/web_console.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/registry.h"
#include "testsupport/certificate.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/ports.h"

namespace {

using servetest::ServeProgram;
using webtest::Headers;
using webtest::Response;
using zv::Json;

constexpr char kAdministrationKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Administration";
constexpr char kSecurityKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Security";
// Used as the name of a postoffice. Put into the page as markup it would become an image element,
// which the list test looks for.
constexpr char kMarkupName[] = "<img src=x onerror=alert(1)>";

// The names from the root of the tree down to the mailboxes of the postoffice Main, one for each
// level.
const char* const kMailboxes[] = {"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "Main", "Mailboxes"};

Json pathOf(std::initializer_list<const char*> names) {
  Json out = Json::array();
  for (const char* n : names) out.items.push_back(Json::fromText(n));
  return out;
}

Json mailboxesPath() {
  Json out = Json::array();
  for (const char* n : kMailboxes) out.items.push_back(Json::fromText(n));
  return out;
}

// Puts "do" first and the given members after it; they are taken by value and so can be moved out.
Json request(const std::string& what, std::vector<std::pair<std::string, Json>> members = {}) {
  std::vector<std::pair<std::string, Json>> m{{"do", Json::fromText(what)}};
  for (auto& member : members) m.push_back(std::move(member));
  return Json::object(std::move(m));
}

// The first cell of each row in the order of the reply, for example postmaster, alice, bob.
std::vector<std::string> firstCells(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& row : consoletest::at(reply, "view.rows").items) out.push_back(row.member("cells")->items.at(0).text);
  return out;
}

// Called from SetUp. A failed ASSERT leaves only this function, but gtest then does not run the
// test body.
void reset(consoletest::Seed seed = {}) {
  std::string why;
  ASSERT_TRUE(consoletest::resetInstallation(seed, &why)) << why;
  // Both values outlast a single test, as the TLS test sets a certificate and never removes it.
  // Deleting them here keeps one test's settings from reaching the next.
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kAdministrationKey, "Web Console Prompt Timeout");
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, kSecurityKey, "Default SSL Certificate");
}

using ApiClient = webtest::ApiSession;

// ---------------------------------------------------------------- the command

class ServeCommand : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
};

TEST_F(ServeCommand, PrintsOneAddressKeepsTheTokenOwnerOnlyAndRemovesItWhenStopped) {
  ServeProgram serve;
  // Port 0 lets the system choose, so the test has to learn the real port from the address that is
  // printed.
  ASSERT_TRUE(serve.start({"--port", "0"})) << serve.output();
  std::string token = serve.token();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(serve.address(), "http://127.0.0.1:" + std::to_string(serve.port()) + "/?token=" + token);
  // The address line is all the program has written so far, with nothing before or after it.
  EXPECT_EQ(serve.output(), serve.address() + "\n");
  std::string file = consoletest::installation() + "/run/console-token";
  EXPECT_EQ(testsupport::ReadBytes(file), token + "\n");
  EXPECT_EQ(testsupport::ModeOf(file), 0600);

  // A session of its own, opened with the printed token, shows that the token really lets a client
  // in.
  ApiClient api(serve.port(), token);
  ASSERT_TRUE(api.ready());
  Json tree = api(request("tree"));
  EXPECT_TRUE(consoletest::ok(tree));
  EXPECT_EQ(consoletest::text(&consoletest::at(tree, "nodes.0.name")), "Zelvane Management");

  EXPECT_EQ(serve.stop(), 0);
  EXPECT_FALSE(testsupport::Exists(file));
  // Nothing of the session's secrets was written out.
  EXPECT_EQ(serve.output().find(token, serve.address().size()), std::string::npos);
  EXPECT_EQ(testsupport::ReadBytes(consoletest::installation() + "/logs/events.log").find(token), std::string::npos);
}

TEST_F(ServeCommand, ListensOnThePortGiven) {
  // A port found free beforehand, so that it can be asked for by number.
  int port = testsupport::FreePort();
  ServeProgram serve;
  ASSERT_TRUE(serve.start({"--port", std::to_string(port)})) << serve.output();
  EXPECT_EQ(serve.port(), port);
  // A second console cannot take the same port, and says so.
  ServeProgram second;
  // The start fails at binding, which gives exit code 1 and not the 2 of bad arguments.
  EXPECT_FALSE(second.start({"--port", std::to_string(port)}));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_NE(second.output().find("does not start"), std::string::npos) << second.output();
  // The first console's token file is still its own.
  EXPECT_EQ(testsupport::ReadBytes(consoletest::installation() + "/run/console-token"), serve.token() + "\n");
}

TEST_F(ServeCommand, RefusesAnAddressOtherThanLoopbackWithoutACertificateAndBadArguments) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* says;
  };
  // Code 1 is for addresses that would need a certificate, as reset removed the one set; code 2 is
  // for arguments refused before that. "localhost" falls in the second group because only numeric
  // addresses are taken, and "--port" alone because it has no value.
  const Case cases[] = {
      {{"--bind", "0.0.0.0", "--port", "0"}, 1, "needs TLS"},
      {{"--bind", "::", "--port", "0"}, 1, "SSH tunnel"},
      {{"--bind", "localhost"}, 2, "numeric address"},
      {{"--port", "70000"}, 2, "0 to 65535"},
      {{"--port"}, 2, "usage"},
      {{"--what"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    ServeProgram serve;
    EXPECT_FALSE(serve.start(c.arguments));
    EXPECT_EQ(serve.exitCode(), c.exitCode) << serve.output();
    EXPECT_NE(serve.output().find(c.says), std::string::npos) << serve.output();
  }
  // Checked once after all the cases: no refused start may leave a token file behind.
  EXPECT_FALSE(testsupport::Exists(consoletest::installation() + "/run/console-token"));
}

TEST_F(ServeCommand, ServesOverTlsWithTheServicesCertificate) {
  // Without a certificate, --tls does not start.
  ServeProgram without;
  EXPECT_FALSE(without.start({"--tls", "--port", "0"}));
  EXPECT_EQ(without.exitCode(), 1);
  EXPECT_NE(without.output().find("Default SSL Certificate"), std::string::npos) << without.output();

  std::string certs = consoletest::installation() + "/certs";
  testsupport::MakeFolder(certs);
  // Made as files in the installation's certs folder under the name console.test; the registry
  // value set next picks the certificate by that name.
  ASSERT_TRUE(testsupport::MakeSelfSignedCertificate(certs + "/console.pem", certs + "/console.key", "console.test"));
  zv::reg::setString(zv::reg::Hive::LocalMachine, kSecurityKey, "Default SSL Certificate", "console.test");
  ServeProgram serve;
  ASSERT_TRUE(serve.start({"--tls", "--port", "0"})) << serve.output();
  std::string port = std::to_string(serve.port());
  EXPECT_EQ(serve.address(), "https://127.0.0.1:" + port + "/?token=" + serve.token());
  std::string jar = consoletest::installation() + "/tls-jar.txt";
  // The certificate is self-signed, hence -k. Redirects are not followed, so the code printed is
  // that of the first reply, and the jar keeps the cookie that came with it.
  auto exchanged = testsupport::RunProgram({"curl", "-s", "-k", "-c", jar, "-o", "/dev/null", "-w", "%{http_code}",
                                            serve.address()},
                                           consoletest::installation() + "/curl.out", 60000);
  EXPECT_EQ(exchanged.output, "303");
  // The cookie is only ever sent over TLS.
  EXPECT_NE(testsupport::ReadBytes(jar).find("\t/\tTRUE\t"), std::string::npos) << testsupport::ReadBytes(jar);
  // The certificate's name is one the console answers to.
  auto named = testsupport::RunProgram({"curl", "-s", "-k", "-o", "/dev/null", "-w", "%{http_code}", "--resolve",
                                        "console.test:" + port + ":127.0.0.1", "https://console.test:" + port + "/"},
                                       consoletest::installation() + "/curl.out", 60000);
  EXPECT_EQ(named.output, "200");
  EXPECT_EQ(serve.stop(), 0);
}

// ---------------------------------------------------------------- the protocol over HTTP, in process

// The host's session handler, counting the prompts given up on.
class CountingHandler : public zv::consoleweb::HostRequestHandler {
 public:
  // Keeps a reference to the test's counter, which therefore has to outlive every handler.
  explicit CountingHandler(std::atomic<int>& cancels) : cancels_(cancels) {}
  // Counts and then does what the base class does, so the console under test behaves as usual.
  Json cancelPending() override {
    ++cancels_;
    return HostRequestHandler::cancelPending();
  }

 private:
  std::atomic<int>& cancels_;
};

class HostOverHttp : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  // Stops the console while the counter its handlers refer to still exists: cancels_ is declared
  // after console_ and would be destroyed before it. The pointer is null if start was never
  // reached.
  void TearDown() override {
    if (console_) console_->stop();
  }
  // Every test calls this first, since api_ is null until then. The default of ten minutes keeps
  // prompts from expiring in tests that are not about expiry.
  void start(std::chrono::milliseconds promptTimeout = std::chrono::minutes(10)) {
    zv::consoleweb::WebConsoleOptions options;
    options.promptTimeout = promptTimeout;
    // Each handler made here counts into the same cancels_, whichever session it serves.
    options.newHandler = [this] { return std::make_unique<CountingHandler>(cancels_); };
    console_ = std::make_unique<zv::consoleweb::WebConsole>(std::move(options));
    std::string error;
    ASSERT_TRUE(console_->start(error)) << error;
    std::string address = console_->address();
    // The token is whatever follows "token=", whose length is the 6 added to the position.
    api_ = std::make_unique<ApiClient>(console_->port(), address.substr(address.find("token=") + 6));
    ASSERT_TRUE(api_->ready());
  }

  std::unique_ptr<zv::consoleweb::WebConsole> console_;
  std::unique_ptr<ApiClient> api_;
  std::atomic<int> cancels_{0};
};

TEST_F(HostOverHttp, ATreeSnapshotAndADeleteThroughAPendingYesNo) {
  start();
  ApiClient& api = *api_;
  // Asked for before the snapshot, which is then expected to hold the children of Post Offices:
  // nodes.0 is the root, its child 0 the machine, that one's child 0 Post Offices, and below it
  // Main and company.
  Json expanded = api(request("expand", {{"path", pathOf({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices"})}}));
  ASSERT_TRUE(consoletest::ok(expanded)) << zv::writeJson(expanded);
  Json tree = api(request("tree"));
  EXPECT_EQ(consoletest::text(&consoletest::at(tree, "nodes.0.children.0.name")), "Duzozuvez Uvezadi");
  EXPECT_EQ(consoletest::text(&consoletest::at(tree, "nodes.0.children.0.children.0.children.0.name")), "Main");
  EXPECT_EQ(consoletest::text(&consoletest::at(tree, "nodes.0.children.0.children.0.children.1.name")), "company");

  // The reply does not carry a result but a pending question; the delete goes on only when an
  // "answer" request arrives.
  Json asked = api(request("verb", {{"path", mailboxesPath()},
                                    {"rows", Json::array({Json::fromText("bob")})},
                                    {"verb", Json::fromText("delete")}}));
  EXPECT_EQ(consoletest::text(&consoletest::at(asked, "pending.buttons")), "yesno");
  EXPECT_EQ(consoletest::text(&consoletest::at(asked, "pending.text")),
            "Are you sure you wish to delete the mailbox? All messages for this mailbox will be deleted.");
  Json answered = api(request("answer", {{"answer", Json::fromText("yes")}}));
  EXPECT_TRUE(consoletest::ok(answered)) << zv::writeJson(answered);
  // Nothing is left pending, so the one Yes was enough to finish the delete.
  EXPECT_EQ(answered.member("pending"), nullptr);
  EXPECT_EQ(firstCells(api(request("select", {{"path", mailboxesPath()}}))),
            (std::vector<std::string>{"postmaster", "alice"}));
  // The list and the store are checked separately: no key ending in \bob may remain in the store's
  // text.
  EXPECT_EQ(consoletest::storeText().find("\\bob]"), std::string::npos);
  // No stored password reached the page.
  Json sheet = api(request("verb", {{"path", mailboxesPath()},
                                    {"rows", Json::array({Json::fromText("alice")})},
                                    {"verb", Json::fromText("properties")}}));
  EXPECT_EQ(zv::writeJson(sheet).find("stored-alice-secret"), std::string::npos);
  EXPECT_NE(zv::writeJson(sheet).find("<password set>"), std::string::npos);
}

TEST_F(HostOverHttp, AnAbandonedPromptIsAnsweredWithItsCancelChoice) {
  // Short enough for the question to run out while the test looks on.
  start(std::chrono::milliseconds(300));
  ApiClient& api = *api_;
  // The whole text of the store, so that any change made by the abandoned delete would show, not
  // just a missing mailbox.
  std::string before = consoletest::storeText();
  Json asked = api(request("verb", {{"path", mailboxesPath()},
                                    {"rows", Json::array({Json::fromText("alice")})},
                                    {"verb", Json::fromText("delete")}}));
  ASSERT_NE(asked.member("pending"), nullptr) << zv::writeJson(asked);
  // Polls for up to a minute and goes on as soon as the prompt is given up, so a slow machine does
  // not fail the test.
  ASSERT_TRUE(testsupport::WaitFor([&] { return cancels_ >= 1; }, 60000));
  // No was its cancel choice: the mailbox stays, and a Yes too late is told so.
  Json late = api(request("answer", {{"answer", Json::fromText("yes")}}));
  EXPECT_FALSE(consoletest::ok(late));
  EXPECT_NE(consoletest::text(late.member("error")).find("waited too long"), std::string::npos);
  EXPECT_EQ(consoletest::storeText(), before);
  EXPECT_EQ(firstCells(api(request("select", {{"path", mailboxesPath()}}))),
            (std::vector<std::string>{"postmaster", "alice", "bob"}));
  // Still one: neither the late answer nor the select after it led to a second cancel.
  EXPECT_EQ(cancels_, 1);
}

// ---------------------------------------------------------------- the renderer in a browser

class ServeBrowser : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    requireBrowser();
    // requireBrowser may skip or fail the test, but that returns only from its own body, so SetUp
    // has to check and leave by itself.
    if (IsSkipped() || HasFatalFailure()) return;
    consoletest::Seed seed;
    // The third name is the one written as markup; the tests of the tree and the list need all
    // three.
    seed.postoffices = {"Main", "company", kMarkupName};
    reset(seed);
    // The program has to run first, because the browser is sent to the address it prints.
    ASSERT_TRUE(serve_.start({"--port", "0"})) << serve_.output();
    startBrowser(serve_.address());
  }
  void TearDown() override {
    // The browser is shut down before the server, so the page does not lose its console while it
    // is still open.
    BrowserTest::TearDown();
    serve_.stop();
  }

  // Waits for alice's row, so the clicks that follow find a filled list.
  void openMailboxes() {
    openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "Main", "Mailboxes"});
    ASSERT_TRUE(waitForText("#view .list-row .cell", "alice"));
  }

  // The cells of the row joined by bars, such as "alice|Enabled|" and so on, or an empty text if
  // no row begins with that name. The name goes in as an argument and not into the script's text,
  // so it needs no escaping. Also printed when a wait for a row fails.
  std::string rowText(const std::string& firstCell) {
    Json text = browser_.run("const [name] = arguments;"
                             "const row = [...document.querySelectorAll('#view .list-row')]"
                             "  .find(r => r.firstElementChild.textContent === name);"
                             "return row ? [...row.children].map(c => c.textContent).join('|') : '';",
                             {Json::fromText(firstCell)});
    return text.text;
  }

  ServeProgram serve_;
};

TEST_F(ServeBrowser, TheTreeOpensAndAListShowsItsRowsWithMarkupAsText) {
  if (!ready_) return;
  openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "company"));
  openNode("Post Offices");
  EXPECT_TRUE(waitForText("#tree .node-label", kMarkupName));
  EXPECT_TRUE(waitForText("#view .list-row .cell", kMarkupName));
  // The name was shown in the tree and in the list above; with no image in the document, both
  // treated it as text.
  EXPECT_EQ(browser_.run("return document.querySelectorAll('img').length;").integer, 0);
  EXPECT_EQ(browser_.text(browser_.find("#view .column[data-column=PostOffice]")), "PostOffice");
  // Sorted by clicking the header, the other way on the second click.
  ASSERT_TRUE(clickOn("#view .column[data-column=PostOffice]"));
  // Waits for the sort mark and for the console to be idle, so the second click does not arrive
  // while the first is still being handled.
  ASSERT_TRUE(browser_.waitUntil("return document.querySelector('#view .column[data-column=PostOffice]')"
                                 ".getAttribute('aria-sort') === 'ascending' && !window.zvConsole.busy;"));
  ASSERT_TRUE(clickOn("#view .column[data-column=PostOffice]"));
  ASSERT_TRUE(browser_.waitUntil("return document.querySelector('#view .column[data-column=PostOffice]')"
                                 ".getAttribute('aria-sort') === 'descending' && !window.zvConsole.busy;"));
  // Ordered by their position on the screen, as the order of the rows in the document need not be
  // the order seen.
  Json order = browser_.run("return [...document.querySelectorAll('#view .list-row')]"
                            ".sort((a, b) => a.offsetTop - b.offsetTop).map(r => r.firstElementChild.textContent);");
  // Without regard to case m comes after c, and "<" before both, so descending gives Main, company
  // and the markup name. A comparison by character codes would put company first.
  ASSERT_EQ(order.items.size(), 3u);
  EXPECT_EQ(order.items[0].text, "Main");  // descending, without regard to case
  EXPECT_EQ(order.items[2].text, kMarkupName);
  keepScreenshot("serve-tree-and-list");
}

TEST_F(ServeBrowser, APostOfficeCreatedFromTheMachineTaskpadAppearsInTheTree) {
  if (!ready_) return;
  openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "company"));
  // Back to the machine's own node, whose view has the task that creates a postoffice.
  ASSERT_TRUE(clickOn("#tree .node-label", "Duzozuvez Uvezadi"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('#view .task[data-task=createpostoffice]');"));
  ASSERT_TRUE(clickOn("#view .task[data-task=createpostoffice]"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.form [data-control=txtPostOffice]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .dialog-title span")), "New Post Office");
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtPostOffice]"), "sales"));
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtPassword]"), "s3cret-pw"));
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtConfirmPassword]"), "s3cret-pw"));
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdOK]"));
  // The new node has to appear by itself; the test does not refresh the tree.
  ASSERT_TRUE(waitForText("#tree .node-label", "sales"));
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.dialog') && !window.zvConsole.busy;"));
  // Checked in the store too, so that a name merely drawn in the tree is not enough.
  EXPECT_NE(consoletest::storeText().find("sales"), std::string::npos);
  // The password went to the store, never back to the page.
  EXPECT_EQ(browser_.run("return document.documentElement.outerHTML.includes('s3cret-pw');").boolean, false);
  keepScreenshot("serve-new-postoffice");
}

TEST_F(ServeBrowser, AMailboxQuotaIsAppliedAndShownWhenTheSheetIsOpenedAgain) {
  if (!ready_) return;
  openMailboxes();
  ASSERT_TRUE(clickOn("#view .list-row .cell", "alice"));
  ASSERT_TRUE(clickOn("#cmdProperties"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.window.sheet [data-control=txtMaxSize]');"));
  std::string quota = browser_.find(".window.sheet [data-control=txtMaxSize]");
  // The value before the edit, which shows that the 5000 seen later comes from this test.
  EXPECT_EQ(browser_.property(quota, "value"), "1900");
  // The stored password is not on the page; its box says one is set.
  std::string password = browser_.find(".window.sheet [data-control=txtPassword]");
  EXPECT_EQ(browser_.property(password, "value"), "");
  EXPECT_EQ(browser_.property(password, "placeholder"), "(password set)");
  // Emptied first so that the typed digits replace 1900 and are not added to it.
  ASSERT_TRUE(browser_.clear(quota));
  ASSERT_TRUE(browser_.type(quota, "5000"));
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=apply]"));
  // Apply turns inactive once nothing is left to store. The result is kept so that a screenshot of
  // the failure can be taken before the ASSERT ends the test.
  bool applied = browser_.waitUntil("return document.querySelector('.window.sheet [data-sheet-button=apply]').disabled && "
                                    "!window.zvConsole.busy;");
  if (!applied) keepScreenshot("serve-mailbox-quota-failed");
  ASSERT_TRUE(applied);
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=ok]"));
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.window.sheet') && !window.zvConsole.busy;"));
  // The third cell of the row is the quota. The list must take on the new value after the sheet
  // has closed, without a refresh by the test.
  ASSERT_TRUE(browser_.waitUntil("return [...document.querySelectorAll('#view .list-row')]"
                                 ".some(r => r.textContent.startsWith('alice') && r.children[2].textContent === '5000');"))
      << rowText("alice");
  // Opened again, the sheet shows what was applied.
  ASSERT_TRUE(clickOn("#view .list-row .cell", "alice"));
  ASSERT_TRUE(clickOn("#cmdProperties"));
  // Waits for the value and not just for the box, since the sheet may be there before it is
  // filled.
  ASSERT_TRUE(browser_.waitUntil("const q = document.querySelector('.window.sheet [data-control=txtMaxSize]');"
                                 "return !!q && q.value === '5000';"));
  EXPECT_EQ(browser_.run("return document.documentElement.outerHTML.includes('stored-alice-secret');").boolean, false);
  keepScreenshot("serve-mailbox-quota");
}

TEST_F(ServeBrowser, AMailboxDisabledFromItsContextMenuSaysSoInTheStatusColumn) {
  if (!ready_) return;
  openMailboxes();
  // Fourteen characters cover "alice", a bar, "Enabled" and the closing bar, so a longer status
  // beginning with the same word would not match.
  EXPECT_EQ(rowText("alice").substr(0, 14), "alice|Enabled|");
  ASSERT_TRUE(rightClickOn("#view .list-row .cell", "alice"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.menu [data-item=mnuMailboxDisable]');"));
  // Enable does not apply to an enabled mailbox: shown, but inactive.
  EXPECT_EQ(browser_.property(browser_.find(".menu [data-item=mnuMailboxEnable]"), "className"), "menu-item inactive");
  ASSERT_TRUE(clickOn(".menu [data-item=mnuMailboxDisable]"));
  // The text of a row runs its cells together without a separator, so name and status read
  // "aliceDisabled".
  ASSERT_TRUE(browser_.waitUntil("return [...document.querySelectorAll('#view .list-row')]"
                                 ".some(r => r.textContent.startsWith('aliceDisabled'));"))
      << rowText("alice");
  keepScreenshot("serve-mailbox-disabled");
}

TEST_F(ServeBrowser, APostOfficeIsDeletedAfterTheMessageBoxIsConfirmed) {
  if (!ready_) return;
  openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "company"));
  // Opened so that company is in the tree as well as in the list; otherwise its disappearance from
  // the tree would prove nothing.
  openNode("Post Offices");
  ASSERT_TRUE(waitForText("#tree .node-label", "company"));
  ASSERT_TRUE(clickOn("#view .list-row .cell", "company"));
  ASSERT_TRUE(clickOn("#cmdDelete"));
  // The button only asks. The postoffice must stay until the Yes in this box is pressed.
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.prompt button[data-answer=yes]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")), "Delete the postoffice company?");
  keepScreenshot("serve-delete-confirmation");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=yes]"));
  // The row and the tree node are waited for separately, as both have to go after the one delete.
  ASSERT_TRUE(waitGone("#view .list-row .cell", "company"));
  ASSERT_TRUE(waitGone("#tree .node-label", "company"));
  // An empty result means that no element matches: the message box is closed and no other has
  // followed it.
  EXPECT_EQ(browser_.find(".dialog"), "");
  keepScreenshot("serve-postoffice-deleted");
}

}  // namespace
