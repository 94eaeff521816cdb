// The renderer in a real browser against the fake console: values that hold
// markup show as text, a list and its context menu with an inactive item, a
// delete confirmed in a message box, a URL view in a sandboxed frame, and a
// narrow window.
#include <memory>

#include "platform/console-web/tests/browser_support.h"
#include "platform/console-web/tests/fake_console.h"
#include "platform/console-web/tests/test_home.h"

namespace {

using namespace webtest;

// Drives the console page in a real browser while a fake handler answers its requests, so that a
// test can compare what the page shows with what the fake store holds. The first fixture resets
// the store and starts console and browser before a test; a second one derives from it, adds
// helpers for property sheets and carries the longer flows. Steps go through helpers that wait,
// because the page redraws as replies arrive. The markup constant is the name of one of the fake
// post offices, so a page that inserted names as HTML would create an image element from it.
constexpr char kMarkup[] = "<img src=x onerror=alert(1)>";

class FakeBrowserTest : public BrowserTest {
 protected:
  // The store is shared by the tests of this process, so it is reset before the console starts;
  // otherwise a post office deleted in one test would be missing in the next.
  void SetUp() override {
    resetFakeStore();
    zv::consoleweb::WebConsoleOptions options;
    options.newHandler = [] { return std::make_unique<FakeConsole>(); };
    startConsole(std::move(options));
  }

  // Selects Post Offices in the tree and waits for its list.
  void openPostOffices() {
    // The click only asks for the list, so the row company is the sign that it has come. A failed
    // ASSERT_TRUE returns from this helper alone: the failure is recorded, but the calling test
    // goes on with its next line.
    ASSERT_TRUE(waitForText("#tree .node-label", "Post Offices"));
    ASSERT_TRUE(clickOn("#tree .node-label", "Post Offices"));
    ASSERT_TRUE(waitForText("#view .list-row .cell", "company"));
  }

  std::string row(const std::string& name) { return byText("#view .list-row .cell", name); }
};

TEST_F(FakeBrowserTest, ValuesHoldingMarkupShowAsText) {
  // ready_ turns true only when the page has loaded and gone idle, so the steps below do not run
  // against a browser that is half started.
  if (!ready_) return;
  // The label is compared by textContent. Parsed as HTML, the name would be an img element without
  // text, and this wait would run out.
  ASSERT_TRUE(waitForText("#tree .node-label", kMarkup));
  openPostOffices();
  ASSERT_TRUE(waitForText("#view .list-row .cell", kMarkup));
  // Nothing of it became an element, and no script of it ran.
  Json images = browser_.run("return document.querySelectorAll('img').length;");
  EXPECT_EQ(images.integer, 0);
  // The confirmation names it as text too.
  ASSERT_TRUE(clickOn("#view .list-row .cell", kMarkup));
  ASSERT_TRUE(clickOn("#cmdDelete"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.prompt .prompt-text');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")),
            std::string("Are you sure you wish to delete the postoffice ") + kMarkup + "?");
  // Counted again because the dialog is drawn apart from the list and the tree and could treat the
  // name differently.
  EXPECT_EQ(browser_.run("return document.querySelectorAll('img').length;").integer, 0);
  keepScreenshot("fake-markup-as-text");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=no]"));
  ASSERT_TRUE(browser_.waitIdle());
  // The fake starts with three post offices, company, Main and the one named by the markup, and
  // the answer No must leave all three.
  EXPECT_EQ(fakeStore().postoffices.size(), 3u);
}

TEST_F(FakeBrowserTest, AContextMenuShowsInactiveItemsAndDisablesARow) {
  if (!ready_) return;
  openPostOffices();
  ASSERT_TRUE(rightClickOn("#view .list-row .cell", "company"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.menu [data-item=mnuDisable]');"));
  std::string enable = browser_.find(".menu [data-item=mnuEnable]");
  // The class attribute is compared whole, so the item must be inactive and carry no other class.
  // Enable is the inactive one because company is enabled at the start.
  EXPECT_EQ(browser_.property(enable, "className"), "menu-item inactive");
  EXPECT_EQ(browser_.text(enable), "Enable");
  // An inactive item does nothing when clicked.
  browser_.click(enable);
  // find gives an empty string when nothing matches, so a non-empty element here means that the
  // menu is still open after the click.
  EXPECT_NE(browser_.find(".menu"), "");
  EXPECT_EQ(browser_.text(browser_.find(".menu [data-item=mnuDisable]")), "Disable");
  keepScreenshot("fake-context-menu-open");
  ASSERT_TRUE(clickOn(".menu [data-item=mnuDisable]"));
  // The textContent of a row is that of its cells joined without a gap: company and Disabled read
  // as companyDisabled.
  ASSERT_TRUE(browser_.waitUntil(
      "return [...document.querySelectorAll('#view .list-row')].some(r => r.textContent === 'companyDisabled');"));
  EXPECT_EQ(browser_.find(".menu"), "");
  keepScreenshot("fake-context-menu-disable");
}

TEST_F(FakeBrowserTest, ADeleteIsConfirmedInAMessageBox) {
  if (!ready_) return;
  openPostOffices();
  ASSERT_TRUE(clickOn("#view .list-row .cell", "company"));
  // The key is sent without naming an element, so the row has to be selected by the click before
  // it.
  ASSERT_TRUE(browser_.keys("\xEE\x80\x97"));  // Delete
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.prompt button[data-answer=yes]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .dialog-title span")), "Delete");
  keepScreenshot("fake-delete-confirmation");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=yes]"));
  // The name must leave both panes: a delete made in the list has to refresh the tree as well.
  ASSERT_TRUE(waitGone("#view .list-row .cell", "company"));
  ASSERT_TRUE(waitGone("#tree .node-label", "company"));
  EXPECT_EQ(browser_.find(".dialog"), "");
  EXPECT_EQ(fakeStore().postoffices.size(), 2u);
}

TEST_F(FakeBrowserTest, AUrlViewIsASandboxedFrameWhoseScriptsDoNotRun) {
  if (!ready_) return;
  ASSERT_TRUE(waitForText("#tree .node-label", "Report"));
  ASSERT_TRUE(clickOn("#tree .node-label", "Report"));
  // An empty sandbox attribute gives the frame an opaque origin, so the console's page gets null
  // for its contentDocument. The attribute is compared with the empty string, so a token such as
  // allow-scripts in it would fail here.
  ASSERT_TRUE(browser_.waitUntil("const f = document.querySelector('iframe.url-view');"
                                 "return !!f && !!f.contentDocument === false && f.getAttribute('sandbox') === '';"));
  EXPECT_EQ(browser_.run("return window.x === undefined;").boolean, true);
  keepScreenshot("fake-url-view");
}

TEST_F(FakeBrowserTest, ALogOpensReadOnlyInTheViewerAsText) {
  if (!ready_) return;
  // clickOn looks the element up again until a click succeeds, so the node needs no separate wait.
  ASSERT_TRUE(clickOn("#tree .node-label", "Logs"));
  ASSERT_TRUE(waitForText("#view .list-row .cell", "POC-Debug-20240101.log"));
  // byText looks the cell up just once, unlike clickOn, so the wait for the row has to come first.
  ASSERT_TRUE(browser_.doubleClick(byText("#view .list-row .cell", "POC-Debug-20240101.log")));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.window.viewer .viewer-text');"));
  // Shown as text, the script tag and the CR LF line ends survive in textContent. Parsed as HTML,
  // the tag would be missing here and counted as an element in the next check.
  EXPECT_EQ(browser_.run("return document.querySelector('.window.viewer .viewer-text').textContent;").text,
            "12:00:01 <script>alert(1)</script> delivered\r\n12:00:02 done\r\n");
  EXPECT_EQ(browser_.run("return document.querySelectorAll('.window.viewer script').length;").integer, 0);
  EXPECT_EQ(browser_.text(browser_.find(".window.viewer .window-title span")), "POC-Debug-20240101.log");
  keepScreenshot("fake-log-viewer");
  ASSERT_TRUE(clickOn(".window.viewer .buttons button"));
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.window.viewer');"));
}

TEST_F(FakeBrowserTest, TheTreeIsWalkedWithTheKeyboard) {
  if (!ready_) return;
  ASSERT_TRUE(waitForText("#tree .node-label", "Post Offices"));
  // The top node has the focus; down selects nothing until Enter.
  ASSERT_TRUE(browser_.waitUntil("return document.activeElement && document.activeElement.getAttribute('role') === 'treeitem';"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x95"));  // ArrowDown
  // The focused node is accepted in two forms: its text starts with the open arrow followed by the
  // label, or its label is exactly Post Offices. The backslash is doubled so that JavaScript, not
  // C++, reads the escape.
  ASSERT_TRUE(browser_.waitUntil("return document.activeElement.textContent.startsWith('\\u25be' + 'Post Offices') || "
                                 "document.activeElement.querySelector('.node-label').textContent === 'Post Offices';"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x87"));  // Enter
  ASSERT_TRUE(waitForText("#view .list-row .cell", "Main"));
  // waitGone looks at the document, not at what is visible, so a closed node has to take its
  // children out of the tree rather than hide them.
  ASSERT_TRUE(browser_.keys("\xEE\x80\x92"));  // ArrowLeft closes it
  ASSERT_TRUE(waitGone("#tree .node-label", "company"));
  ASSERT_TRUE(browser_.keys("\xEE\x80\x94"));  // ArrowRight opens it again
  ASSERT_TRUE(waitForText("#tree .node-label", "company"));
  keepScreenshot("fake-tree-keyboard");
}

}  // namespace

namespace {

using namespace webtest;

class FakeBrowserFlows : public FakeBrowserTest {
 protected:
  // Looks the control up anew on each call, so a redraw between two steps does not leave the test
  // with an old element.
  std::string sheetControl(const char* name) {
    return browser_.find(std::string(".window.sheet [data-control=") + name + "]");
  }
  bool waitScript(const std::string& script) { return browser_.waitUntil(script); }
};

TEST_F(FakeBrowserFlows, ASheetAppliesItsPagesAndARefusedApplyKeepsItOpen) {
  if (!ready_) return;
  openPostOffices();
  ASSERT_TRUE(clickOn("#view .list-row .cell", "company"));
  ASSERT_TRUE(clickOn("#cmdProperties"));
  ASSERT_TRUE(waitScript("return !!document.querySelector('.window.sheet [data-control=chkLimit]');"));
  EXPECT_EQ(browser_.text(browser_.find(".window.sheet .window-title span")), "company Properties");
  // property gives its value as text, so a boolean is compared with the word true.
  EXPECT_EQ(browser_.property(sheetControl("txtName"), "readOnly"), "true");
  EXPECT_EQ(browser_.property(sheetControl("txtQuota"), "disabled"), "true");
  EXPECT_EQ(browser_.property(browser_.find(".window.sheet [data-sheet-button=apply]"), "disabled"), "true");

  // A refused apply: the page says why and the sheet stays open.
  ASSERT_TRUE(clickOn(".window.sheet [data-control=chkLimit]"));
  ASSERT_TRUE(waitScript("return !document.querySelector('.window.sheet [data-control=txtQuota]').disabled;"));
  // The limit is ticked now but the quota is still empty, which is the combination the fake
  // refuses.
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=apply]"));
  ASSERT_TRUE(waitScript("return !!document.querySelector('.dialog.prompt button[data-answer=ok]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")), "You must enter a quota in kilobytes.");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=ok]"));
  // The prompt being gone is not enough: the page must also have no request under way, as the next
  // lines read the sheet and the store as the refusal left them.
  ASSERT_TRUE(waitScript("return !document.querySelector('.dialog.prompt') && !window.zvConsole.busy;"));
  EXPECT_NE(browser_.find(".window.sheet"), "");
  EXPECT_EQ(fakeStore().quotas["company"], "");

  // Typed, applied: the value is stored and Apply goes grey again.
  ASSERT_TRUE(browser_.type(sheetControl("txtQuota"), "20x48"));  // the digits only
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=apply]"));
  // Both conditions are needed: busy being false shows that the request has ended, the grey Apply
  // that it was accepted and not refused.
  ASSERT_TRUE(waitScript("return document.querySelector('.window.sheet [data-sheet-button=apply]').disabled && "
                         "!window.zvConsole.busy;"));
  // The x typed between the digits is dropped, so 20x48 is stored as 2048.
  EXPECT_EQ(fakeStore().quotas["company"], "2048");

  // Another tab is initialised when first shown; OK closes the sheet.
  ASSERT_TRUE(clickOn(".window.sheet .tab", "Advanced"));
  ASSERT_TRUE(waitScript("return !!document.querySelector('.window.sheet [data-control=chkHidden]');"));
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=ok]"));
  ASSERT_TRUE(waitScript("return !document.querySelector('.window.sheet') && !window.zvConsole.busy;"));

  // Opened again, it shows what was applied.
  ASSERT_TRUE(clickOn("#view .list-row .cell", "company"));
  ASSERT_TRUE(clickOn("#cmdProperties"));
  ASSERT_TRUE(waitScript("const q = document.querySelector('.window.sheet [data-control=txtQuota]');"
                         "return !!q && q.value === '2048' && !q.disabled;"));
  keepScreenshot("fake-sheet-reopened");
}

TEST_F(FakeBrowserFlows, ADialogFromTheTaskpadRefusesAnEmptyNameThenCreatesThePostOffice) {
  if (!ready_) return;
  // No node is selected first: the view the page opens with already offers this task.
  ASSERT_TRUE(waitScript("return !!document.querySelector('#view .task[data-task=newpo]');"));
  ASSERT_TRUE(clickOn("#view .task[data-task=newpo]"));
  ASSERT_TRUE(waitScript("return !!document.querySelector('.dialog.form [data-control=txtPostOffice]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .dialog-title span")), "New Post Office");
  // The label of the box is drawn beside it.
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .ctl.text .box-label")), "Post Office Name:");
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdOK]"));
  ASSERT_TRUE(waitScript("return !!document.querySelector('.dialog.prompt button[data-answer=ok]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")), "You need to enter a post office name");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=ok]"));
  // The prompt must go while the form stays, so that the name can be corrected in the same dialog.
  ASSERT_TRUE(waitScript("return !document.querySelector('.dialog.prompt') && "
                         "!!document.querySelector('.dialog.form [data-control=txtPostOffice]');"));
  // Typed and Enter: the default button.
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtPostOffice]"), "Sales\xEE\x80\x87"));
  ASSERT_TRUE(waitForText("#tree .node-label", "Sales"));
  EXPECT_EQ(browser_.find(".dialog"), "");
  keepScreenshot("fake-new-postoffice");
}

TEST_F(FakeBrowserFlows, AVirtualListFetchesOnlyTheRowsInView) {
  if (!ready_) return;
  ASSERT_TRUE(waitForText("#tree .node-label", "Mailboxes"));
  ASSERT_TRUE(clickOn("#tree .node-label", "Mailboxes"));
  ASSERT_TRUE(waitForText("#view .list-row .cell", "mbx00001"));
  // The rows the result pane has room for, and two more.
  Json inView = browser_.run("return Math.ceil(document.getElementById('view').clientHeight / 24) + 2;");
  // A row counts as 24 pixels high, so a pane of 600 pixels would give 600 / 24 + 2 = 27. A pane
  // of almost no height would make the limits below meaningless, hence the lower bound.
  ASSERT_GT(inView.integer, 5);
  // Far down: the rows there come, and nothing between.
  browser_.run("document.querySelector('#view .list-body').scrollTop = 4999 * 24;");
  // With rows counted from 0, row 4999 starts at 4999 * 24 = 119976 pixels, which brings the
  // 5000th mailbox to the top.
  ASSERT_TRUE(waitForText("#view .list-row .cell", "mbx05000"));
  ASSERT_TRUE(browser_.waitIdle());
  // The fetches are recorded while the console handles requests on threads of its own, so they are
  // read under the store's lock.
  std::lock_guard<std::mutex> guard(fakeStore().lock);
  int fetched = 0;
  for (const auto& [first, count] : fakeStore().fetches) {
    EXPECT_GT(count, 0);
    EXPECT_LE(count, inView.integer) << "from " << first;
    fetched += count;
  }
  // The sum is bounded too, since many small fetches would pass the check on each one. With 27
  // rows in view, at most 108 of the 10000 may have been asked for.
  EXPECT_LE(fetched, 4 * inView.integer);
  EXPECT_EQ(browser_.text(browser_.find("#status")), "10000 mailboxes");
  keepScreenshot("fake-virtual-list");
}

TEST_F(FakeBrowserFlows, ANarrowWindowStacksThePanes) {
  if (!ready_) return;
  ASSERT_TRUE(browser_.setWindowSize(480, 800));
  // The new size may reach the page after the call has returned, so the page's own width is
  // awaited.
  ASSERT_TRUE(waitScript("return window.innerWidth <= 700;"));
  openPostOffices();
  // Stacked means that the result pane starts at or below the tree's lower edge, with one pixel
  // allowed for fractional positions. In a window of 480 pixels a width over 400 leaves no room
  // for a tree beside it.
  Json stacked = browser_.run("const t = document.getElementById('treePane').getBoundingClientRect();"
                              "const r = document.getElementById('resultPane').getBoundingClientRect();"
                              "return r.top >= t.bottom - 1 && r.width > 400;");
  EXPECT_TRUE(stacked.boolean);
  keepScreenshot("fake-narrow-window");
}

}  // namespace
