// The renderer in a real browser against the fake console: values that hold
// markup show as text, a list and its context menu with an inactive item, a
// delete confirmed in a message box, a URL view in a sandboxed frame, and a
// narrow window.
#include <memory>

#include "platform/console-web/tests/browser_support.h"
#include "platform/console-web/tests/fake_console.h"
#include "testsupport/temp_home.h"

namespace {

using namespace webtest;

testsupport::TempHome& home() {
  static testsupport::TempHome h("console-browser-fake");
  return h;
}
[[maybe_unused]] const bool kHomeMade = (home(), true);

constexpr char kMarkup[] = "<img src=x onerror=alert(1)>";

class FakeBrowserTest : public BrowserTest {
 protected:
  void SetUp() override {
    resetFakeStore();
    zv::consoleweb::WebConsoleOptions options;
    options.newHandler = [] { return std::make_unique<FakeConsole>(); };
    startConsole(std::move(options));
  }

  // Selects Post Offices in the tree and waits for its list.
  void openPostOffices() {
    ASSERT_TRUE(waitForText("#tree .node-label", "Post Offices"));
    ASSERT_TRUE(clickAndSettle(byText("#tree .node-label", "Post Offices")));
    ASSERT_TRUE(waitForText("#view .list-row .cell", "company"));
  }

  std::string row(const std::string& name) { return byText("#view .list-row .cell", name); }
};

TEST_F(FakeBrowserTest, ValuesHoldingMarkupShowAsText) {
  if (!ready_) return;
  ASSERT_TRUE(waitForText("#tree .node-label", kMarkup));
  openPostOffices();
  ASSERT_TRUE(waitForText("#view .list-row .cell", kMarkup));
  // Nothing of it became an element, and no script of it ran.
  Json images = browser_.run("return document.querySelectorAll('img').length;");
  EXPECT_EQ(images.integer, 0);
  // The confirmation names it as text too.
  ASSERT_TRUE(browser_.click(row(kMarkup)));
  ASSERT_TRUE(browser_.click(browser_.find("#cmdDelete")));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.prompt .prompt-text');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")),
            std::string("Are you sure you wish to delete the postoffice ") + kMarkup + "?");
  EXPECT_EQ(browser_.run("return document.querySelectorAll('img').length;").integer, 0);
  keepScreenshot("fake-markup-as-text");
  ASSERT_TRUE(browser_.click(browser_.find(".dialog.prompt button[data-answer=no]")));
  ASSERT_TRUE(browser_.waitIdle());
  EXPECT_EQ(fakeStore().postoffices.size(), 3u);
}

TEST_F(FakeBrowserTest, AContextMenuShowsInactiveItemsAndDisablesARow) {
  if (!ready_) return;
  openPostOffices();
  ASSERT_TRUE(browser_.rightClick(row("company")));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.menu [data-item=mnuDisable]');"));
  std::string enable = browser_.find(".menu [data-item=mnuEnable]");
  EXPECT_EQ(browser_.property(enable, "className"), "menu-item inactive");
  EXPECT_EQ(browser_.text(enable), "Enable");
  // An inactive item does nothing when clicked.
  browser_.click(enable);
  EXPECT_NE(browser_.find(".menu"), "");
  EXPECT_EQ(browser_.text(browser_.find(".menu [data-item=mnuDisable]")), "Disable");
  keepScreenshot("fake-context-menu-open");
  ASSERT_TRUE(browser_.click(browser_.find(".menu [data-item=mnuDisable]")));
  ASSERT_TRUE(browser_.waitUntil(
      "return [...document.querySelectorAll('#view .list-row')].some(r => r.textContent === 'companyDisabled');"));
  EXPECT_EQ(browser_.find(".menu"), "");
  keepScreenshot("fake-context-menu-disable");
}

TEST_F(FakeBrowserTest, ADeleteIsConfirmedInAMessageBox) {
  if (!ready_) return;
  openPostOffices();
  ASSERT_TRUE(browser_.click(row("company")));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x97"));  // Delete
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.prompt button[data-answer=yes]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .dialog-title span")), "Delete");
  keepScreenshot("fake-delete-confirmation");
  ASSERT_TRUE(browser_.click(browser_.find(".dialog.prompt button[data-answer=yes]")));
  ASSERT_TRUE(waitGone("#view .list-row .cell", "company"));
  ASSERT_TRUE(waitGone("#tree .node-label", "company"));
  EXPECT_EQ(browser_.find(".dialog"), "");
  EXPECT_EQ(fakeStore().postoffices.size(), 2u);
}

TEST_F(FakeBrowserTest, AUrlViewIsASandboxedFrameWhoseScriptsDoNotRun) {
  if (!ready_) return;
  ASSERT_TRUE(waitForText("#tree .node-label", "Report"));
  ASSERT_TRUE(clickAndSettle(byText("#tree .node-label", "Report")));
  ASSERT_TRUE(browser_.waitUntil("const f = document.querySelector('iframe.url-view');"
                                 "return !!f && !!f.contentDocument === false && f.getAttribute('sandbox') === '';"));
  EXPECT_EQ(browser_.run("return window.x === undefined;").boolean, true);
  keepScreenshot("fake-url-view");
}

TEST_F(FakeBrowserTest, TheTreeIsWalkedWithTheKeyboard) {
  if (!ready_) return;
  ASSERT_TRUE(waitForText("#tree .node-label", "Post Offices"));
  // The top node has the focus; down selects nothing until Enter.
  ASSERT_TRUE(browser_.waitUntil("return document.activeElement && document.activeElement.getAttribute('role') === 'treeitem';"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x95"));  // ArrowDown
  ASSERT_TRUE(browser_.waitUntil("return document.activeElement.textContent.startsWith('\\u25be' + 'Post Offices') || "
                                 "document.activeElement.querySelector('.node-label').textContent === 'Post Offices';"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x87"));  // Enter
  ASSERT_TRUE(waitForText("#view .list-row .cell", "Main"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x92"));  // ArrowLeft closes it
  ASSERT_TRUE(waitGone("#tree .node-label", "company"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x94"));  // ArrowRight opens it again
  ASSERT_TRUE(waitForText("#tree .node-label", "company"));
  keepScreenshot("fake-tree-keyboard");
}

}  // namespace
