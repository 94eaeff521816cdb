// The service extensions in the web console, drawn by the one renderer in
// headless chromium: a queued item's "Messages" dialog opened by a double
// click in the postoffice connector's queue, and a log in the viewer.
#include <gtest/gtest.h>

#include "admin/services/tests/extension_test_support.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/browser_support.h"

namespace svctest {
namespace {

// Starts a console server whose requests go to HostRequestHandler and drives it through the shared
// browser fixture. Tests reach a page by tree labels with openPath and then act on what the page
// shows.
class ExtensionBrowser : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    requireBrowser();
    // A skip or fatal failure inside requireBrowser returns only from that call, so SetUp checks
    // for both itself before it starts a console.
    if (IsSkipped() || HasFatalFailure()) return;
    logs_ = freshLogs();
    zv::consoleweb::WebConsoleOptions options;
    options.newHandler = [] { return std::make_unique<zv::consoleweb::HostRequestHandler>(); };
    startConsole(std::move(options));
  }
  // Opens each ancestor in turn, then clicks the last label to select it. The path may start at
  // any label already showing, not just the root; the first item in document order with that label
  // is taken.
  void openPath(const std::vector<std::string>& path) {
    for (size_t i = 0; i + 1 < path.size(); ++i) {
      ASSERT_TRUE(waitForText("#tree .node-label", path[i])) << path[i];
      // The :scope > .node selectors keep the match to an item's own row rather than its
      // descendants'. The toggle is clicked only when aria-expanded is 'false', because a click on
      // an open node would close it.
      browser_.run("const [name] = arguments;"
                   "const item = [...document.querySelectorAll('#tree [role=treeitem]')]"
                   "  .find(i => i.querySelector(':scope > .node .node-label').textContent === name);"
                   "if (item && item.getAttribute('aria-expanded') === 'false')"
                   "  item.querySelector(':scope > .node .toggle').click();",
                   {Json::fromText(path[i])});
      // The child's label has to be in the tree before the next round can look it up or the final
      // click can hit it.
      ASSERT_TRUE(waitForText("#tree .node-label", path[i + 1])) << path[i + 1];
    }
    ASSERT_TRUE(clickOn("#tree .node-label", path.back()));
  }
  Logs logs_;
};

TEST_F(ExtensionBrowser, AQueuedItemsDetailsAndALogOpenFromTheirLists) {
  if (!ready_) return;
  // The sender carries markup so that the check on txtSender below proves it arrives as literal
  // text; Retries=4 is what txtRetryCount must show.
  treetest::queueItem(treetest::store().queues + "/SF/Outgoing", "D4.MAI",
                      "Sender=[SMTP:<b>bold</b>@example.org]\r\nRecipients=[SF:Main/postmaster]\r\nRetries=4\r\n",
                      "Subject: queued\r\n\r\nbody\r\n");
  writeFile(logs_.connector + "/POC-Debug-1.log", "12:00:01 delivered\r\n");
  openPath({"Zelvane Management", "Servers", "localhost", "Connectors", "Postoffice", "Queues", "Outbound"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "D4.MAI"));
  ASSERT_TRUE(browser_.doubleClick(byText("#view .list-row .cell", "D4.MAI")));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.form [data-control=txtSender]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .dialog-title span")), "Messages");
  EXPECT_EQ(browser_.property(browser_.find(".dialog.form [data-control=txtSender]"), "value"),
            "[SMTP:<b>bold</b>@example.org]");
  EXPECT_EQ(browser_.property(browser_.find(".dialog.form [data-control=txtRetryCount]"), "value"), "4");
  keepScreenshot("service-extension-messages");
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdClose]"));
  // Waits for the dialog to go and the console to be idle, so the next tree click does not land on
  // a busy page.
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.dialog') && !window.zvConsole.busy;"));
  // Starts at Postoffice because the first openPath already expanded everything above it.
  openPath({"Postoffice", "Logs", "Debug"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "POC-Debug-1.log"));
  ASSERT_TRUE(browser_.doubleClick(byText("#view .list-row .cell", "POC-Debug-1.log")));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.window.viewer .viewer-text');"));
  EXPECT_EQ(browser_.run("return document.querySelector('.window.viewer .viewer-text').textContent;").text,
            "12:00:01 delivered\r\n");
  keepScreenshot("service-extension-log");
  ASSERT_TRUE(clickOn(".window.viewer .buttons button"));
  // The logging page and its W3C dialog.
  openPath({"Services", "POP"});
  ASSERT_TRUE(clickOn("#cmdProperties"));
  ASSERT_TRUE(clickOn(".window.sheet .tab", "Logging"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.window.sheet [data-control=chkEnablePOPLogging]');"));
  ASSERT_TRUE(clickOn(".window.sheet [data-control=chkEnablePOPLogging]"));
  // cmdPOPLogging is clicked only once ticking the checkbox has left it enabled and the console is
  // idle.
  ASSERT_TRUE(browser_.waitUntil("const b = document.querySelector('.window.sheet [data-control=cmdPOPLogging]');"
                                 "return !!b && !b.disabled && !window.zvConsole.busy;"));
  keepScreenshot("service-extension-logging-page");
  ASSERT_TRUE(clickOn(".window.sheet [data-control=cmdPOPLogging]"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.form [data-control=optPeriod]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .dialog-title span")), "POP Logging");
  keepScreenshot("service-extension-w3c-dialog");
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdCancel]"));
  // Only the inner dialog is cancelled; the property sheet stays open and the ticked box is never
  // applied.
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.dialog') && !window.zvConsole.busy;"));
}

}  // namespace
}  // namespace svctest
