// The browser tests' fixture.
#include "platform/console-web/tests/browser_support.h"

#include <cstdio>
#include <cstdlib>

#include "testsupport/files.h"

namespace webtest {
namespace {

// Puts a real browser in front of a console and gives tests the means to find and click what the
// page shows. Starting runs in a fixed order: check that a browser is installed, start the
// console, open its address, wait for the page to go idle, and only then mark the fixture ready;
// the teardown relies on that mark. Elements are matched by their exact text, and clicks repeat
// lookup and click together, because a redraw in between makes a found element useless. A missing
// browser skips the test, or fails it where CI is true.
bool inCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Gives the text as a JSON string literal, quotes included, so a name holding quotes or
// backslashes stays one string when it is pasted into a script.
std::string quoted(const std::string& text) { return zv::writeJson(Json::fromText(text)); }

}  // namespace

// FAIL and GTEST_SKIP return from this function only, so callers must look at IsSkipped and
// HasFatalFailure before they go on.
void BrowserTest::requireBrowser() {
  std::string missing = MissingBrowser();
  if (missing.empty()) return;
  if (inCi()) FAIL() << "the browser tests need " << missing << " (scripts/install-deps.sh installs them)";
  GTEST_SKIP() << "not installed: " << missing;
}

void BrowserTest::startConsole(zv::consoleweb::WebConsoleOptions options) {
  // Checked before the console is made, so a test that will be skipped does not start one.
  requireBrowser();
  if (IsSkipped() || HasFatalFailure()) return;
  console_ = std::make_unique<zv::consoleweb::WebConsole>(std::move(options));
  std::string error;
  ASSERT_TRUE(console_->start(error)) << error;
  startBrowser(console_->address());
}

void BrowserTest::startBrowser(const std::string& address) {
  // Checked here as well, because a test may come straight to this method with the address of a
  // console it started itself.
  requireBrowser();
  if (IsSkipped() || HasFatalFailure()) return;
  // The browser's profile and the driver's log, inside this process's own
  // installation folder.
  const char* installation = std::getenv("ZELVANE_HOME");
  ASSERT_NE(installation, nullptr);
  std::string work = testsupport::FreshFolder(std::string(installation) + "/browser/" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string error;
  ASSERT_TRUE(browser_.start(work, error)) << error;
  ASSERT_TRUE(browser_.open(address)) << browser_.lastError();
  ASSERT_TRUE(browser_.waitIdle()) << "the page did not load: " << browser_.lastError();
  // Set last: a failed ASSERT above returns early and leaves it false, and TearDown then does not
  // question a page that never loaded.
  ready_ = true;
}

void BrowserTest::TearDown() {
  // The page met no script error on the way.
  if (ready_) {
    // A page without zvConsole gives a list of one entry and so fails the check just as a script
    // error does.
    Json errors = browser_.run("return window.zvConsole ? window.zvConsole.errors : ['no page'];");
    EXPECT_TRUE(errors.items.empty()) << zv::writeJson(errors);
  }
  // The browser ends first, so its page no longer sends requests when the console stops. console_
  // is null when the test was skipped or opened an address of its own.
  browser_.stop();
  if (console_) console_->stop();
}

void BrowserTest::keepScreenshot(const std::string& name) {
  std::string folder = std::string(ZV_TEST_BIN_DIR) + "/console-screenshots";
  testsupport::MakeFolder(folder);
  EXPECT_TRUE(browser_.screenshot(folder + "/" + name + ".png")) << browser_.lastError();
}

// Works in steps: one script tells whether an exact match exists, a second its position, and
// findAll gives the elements from which that position is taken. The first match wins; an empty
// string means none.
std::string BrowserTest::byText(const std::string& css, const std::string& text) {
  Json found = browser_.run(
      "const [css, text] = arguments;"
      "return [...document.querySelectorAll(css)].some(e => e.textContent === text);",
      {Json::fromText(css), Json::fromText(text)});
  if (!(found.kind == Json::Kind::Boolean && found.boolean)) return "";
  // The element itself, by its place among those the selector finds.
  Json index = browser_.run(
      "const [css, text] = arguments;"
      "return [...document.querySelectorAll(css)].findIndex(e => e.textContent === text);",
      {Json::fromText(css), Json::fromText(text)});
  auto all = browser_.findAll(css);
  // The page may have changed between the calls, so the position is checked against the elements
  // just fetched. A match that vanished gives -1 and counts as not found.
  if (index.kind != Json::Kind::Number || index.integer < 0 || static_cast<size_t>(index.integer) >= all.size()) return "";
  return all[static_cast<size_t>(index.integer)];
}

bool BrowserTest::waitForText(const std::string& css, const std::string& text, int timeoutMs) {
  return browser_.waitUntil("return [...document.querySelectorAll(" + quoted(css) +
                                ")].some(e => e.textContent === " + quoted(text) + ");",
                            timeoutMs);
}

// A text that was never there counts as gone at once, so a test should have seen it before.
bool BrowserTest::waitGone(const std::string& css, const std::string& text, int timeoutMs) {
  return browser_.waitUntil("return ![...document.querySelectorAll(" + quoted(css) +
                                ")].some(e => e.textContent === " + quoted(text) + ");",
                            timeoutMs);
}

bool BrowserTest::clickOn(const std::string& css, const std::string& text) {
  return testsupport::WaitFor(
      [&] {
        std::string element = text.empty() ? browser_.find(css) : byText(css, text);
        return !element.empty() && browser_.click(element);
      },
      60000, 25);
}

void BrowserTest::openNode(const std::string& name) {
  ASSERT_TRUE(waitForText("#tree .node-label", name));
  // The :scope > .node part keeps the search to the item's own line; without it a nested item's
  // label or arrow could be taken. Only an item marked as closed is clicked, since a click on an
  // open one would close it.
  browser_.run("const [name] = arguments;"
               "const item = [...document.querySelectorAll('#tree [role=treeitem]')]"
               "  .find(i => i.querySelector(':scope > .node .node-label').textContent === name);"
               "if (item && item.getAttribute('aria-expanded') === 'false')"
               "  item.querySelector(':scope > .node .toggle').click();",
               {Json::fromText(name)});
}

void BrowserTest::openPath(const std::vector<std::string>& path) {
  // A node's children are awaited before the next step, so for A, B, C the nodes A and B are
  // opened and C is clicked. The path must not be empty, as back() needs an element.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    openNode(path[i]);
    ASSERT_TRUE(waitForText("#tree .node-label", path[i + 1])) << path[i + 1];
  }
  ASSERT_TRUE(clickOn("#tree .node-label", path.back()));
  // The click only asks for the selection; the aria-selected mark on the node shows that the page
  // has made it.
  ASSERT_TRUE(browser_.waitUntil("return [...document.querySelectorAll('#tree [aria-selected=true] > .node .node-label')]"
                                 ".some(e => e.textContent === " + quoted(path.back()) + ");"));
}

bool BrowserTest::rightClickOn(const std::string& css, const std::string& text) {
  return testsupport::WaitFor(
      [&] {
        std::string element = text.empty() ? browser_.find(css) : byText(css, text);
        return !element.empty() && browser_.rightClick(element);
      },
      60000, 25);
}

// When the click fails the result is false at once, without waiting for the page.
bool BrowserTest::clickAndSettle(const std::string& element) {
  return browser_.click(element) && browser_.waitIdle();
}

std::string BrowserTest::statusText() { return browser_.text(browser_.find("#status")); }

}  // namespace webtest
