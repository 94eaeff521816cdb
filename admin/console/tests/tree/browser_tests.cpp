// The console snap-in in the web console, drawn by the renderer in headless
// chromium: a postoffice created from the machine taskpad, a domain of a
// postoffice deleted once its question is confirmed, and left when it is not; a mailbox's quota applied on its
// sheet and shown again; a mailbox disabled from its context menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "admin/console/tests/tree/page_test_support.h"
#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/browser_support.h"

namespace treetest {
namespace {

// Plays an administrator at the page: each test clicks through tree, lists, menus and dialogs in a
// headless browser, then checks the outcome both on the page and in the store behind it. SetUp
// fills a new store and only then starts the console over it, so the tests begin from the same two
// domains and two mailboxes. The page answers asynchronously, so a click is followed by a wait for
// the element or state it should bring about before anything is read. Store records are read only
// after such a wait, since a click returns before its work is done.
class TreeBrowser : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    requireBrowser();
    // A skip or fatal failure raised inside requireBrowser returns only from that function, so
    // SetUp has to look for it before building a store and starting a console.
    if (IsSkipped() || HasFatalFailure()) return;
    freshStore();
    // Two domains and two mailboxes, so that a test which changes one can see that the list still
    // holds the other. The quota 2048 is what the property sheet must show first.
    Builder()
        .postoffice("company")
        .domain("company", "example.org")
        .domain("company", "other.org")
        .mailbox("company", "alice", 2048)
        .mailbox("company", "bob", 2048);
    addLogin("company", "alice@company", "stored-alice-secret");
    addLogin("company", "bob@company", "stored-bob-secret");
    zv::consoleweb::WebConsoleOptions options;
    // The factory builds a new handler at each call and hands its ownership to the caller.
    options.newHandler = [] { return std::make_unique<zv::consoleweb::HostRequestHandler>(); };
    startConsole(std::move(options));
  }

  // The cells of the list row whose first cell is name, joined by "|".
  std::string rowText(const std::string& name) {
    // The name goes in as a script argument, so it needs no quoting here. A missing row gives an
    // empty string, which keeps this usable as the message of a failed wait.
    return browser_
        .run("const [name] = arguments;"
             "const row = [...document.querySelectorAll('#view .list-row')]"
             "  .find(r => r.firstElementChild.textContent === name);"
             "return row ? [...row.children].map(c => c.textContent).join('|') : '';",
             {Json::fromText(name)})
        .text;
  }
  // True once the list row of name has text in column n (from 0).
  bool waitForCell(const std::string& name, int n, const std::string& text) {
    // The rows are queried afresh whenever the script runs, so a redrawn list is noticed. The name
    // is compared first, so only the matching row is indexed, and n must be a column that row has.
    return browser_.waitUntil("return [...document.querySelectorAll('#view .list-row')].some(r => "
                              "r.firstElementChild.textContent === " + quoted(name) +
                              " && r.children[" + std::to_string(n) + "].textContent === " + quoted(text) + ");");
  }
  void openMailboxes() {
    openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "company", "Mailboxes"});
    ASSERT_TRUE(waitForText("#view .list-row .cell", "alice"));
  }

  // Selects the row and presses Delete; true when the question is shown.
  bool askToDelete(const std::string& row) {
    // The command acts on the selected row, so Delete is not pressed when the row could not be
    // clicked.
    if (!clickOn("#view .list-row .cell", row) || !clickOn("#cmdDelete")) return false;
    return browser_.waitUntil("return !!document.querySelector('.dialog.prompt button[data-answer=yes]');");
  }
};

TEST_F(TreeBrowser, APostOfficeCreatedFromTheMachineTaskpadAppearsInTheTree) {
  if (!ready_) return;
  openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "company"));
  ASSERT_TRUE(clickOn("#tree .node-label", "Duzozuvez Uvezadi"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('#view .task[data-task=createpostoffice]');"));
  ASSERT_TRUE(clickOn("#view .task[data-task=createpostoffice]"));
  // Waits for the input itself, not just for the dialog, because the next steps type into it.
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.dialog.form [data-control=txtPostOffice]');"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.form .dialog-title span")), "New Post Office");
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtPostOffice]"), "sales"));
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtPassword]"), "s3cret-pw"));
  ASSERT_TRUE(browser_.type(browser_.find(".dialog.form [data-control=txtConfirmPassword]"), "s3cret-pw"));
  ASSERT_TRUE(clickOn(".dialog.form [data-control=cmdOK]"));
  ASSERT_TRUE(waitForText("#tree .node-label", "sales"));
  // The tree label can appear before the dialog has closed or the last request has ended; the
  // store is read once both are over.
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.dialog') && !window.zvConsole.busy;"));
  keepScreenshot("tree-new-postoffice");
  // Creating the postoffice also makes a postmaster mailbox, whose login takes the password typed
  // in the form.
  EXPECT_TRUE(mailboxRecord("sales", "postmaster").found);
  EXPECT_EQ(loginRecord("postmaster@sales").password, "s3cret-pw");
  // The password went to the store, never back to the page.
  EXPECT_FALSE(browser_.run("return document.documentElement.outerHTML.includes('s3cret-pw');").boolean);
}

TEST_F(TreeBrowser, ADomainIsDeletedAfterItsQuestionIsConfirmed) {
  if (!ready_) return;
  openPath({"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "company", "Domains"});
  ASSERT_TRUE(waitForText("#view .list-row .cell", "example.org"));
  ASSERT_TRUE(askToDelete("example.org"));
  EXPECT_EQ(browser_.text(browser_.find(".dialog.prompt .prompt-text")),
            "Are you sure you wish to delete the domain? This will remove the mappings for the mailboxes that use "
            "this domain.");
  // No keeps the domain.
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=no]"));
  // Needed before checking that the row stayed: a row still present while a request is running
  // would prove nothing.
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.dialog') && !window.zvConsole.busy;"));
  EXPECT_FALSE(byText("#view .list-row .cell", "example.org").empty());
  ASSERT_TRUE(askToDelete("example.org"));
  keepScreenshot("tree-domain-delete-confirmation");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=yes]"));
  ASSERT_TRUE(waitGone("#view .list-row .cell", "example.org"));
  // The neighbour must still be listed, which tells a deleted row from a list that was merely
  // emptied.
  EXPECT_FALSE(byText("#view .list-row .cell", "other.org").empty());
  // An empty result means no element matched, so no error prompt followed the deletion.
  EXPECT_EQ(browser_.find(".dialog"), "");
  keepScreenshot("tree-domain-deleted");
  // The record is gone from the store, not only from the page.
  Console console;
  // A second Console lists the domains without going through the page. machinePath yields JSON
  // text, so it is joined in without quotes.
  EXPECT_EQ(column(console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Domains"}) + "}")),
            (std::vector<std::string>{"other.org"}));
}

TEST_F(TreeBrowser, AMailboxQuotaIsAppliedAndShownWhenTheSheetIsOpenedAgain) {
  if (!ready_) return;
  openMailboxes();
  ASSERT_TRUE(clickOn("#view .list-row .cell", "alice"));
  ASSERT_TRUE(clickOn("#cmdProperties"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.window.sheet [data-control=txtMaxSize]');"));
  std::string quota = browser_.find(".window.sheet [data-control=txtMaxSize]");
  EXPECT_EQ(browser_.property(quota, "value"), "2048");
  std::string password = browser_.find(".window.sheet [data-control=txtPassword]");
  // The box stays blank and only the placeholder tells that a password exists. Applying the sheet
  // with it blank must keep the stored password, which is checked further down.
  EXPECT_EQ(browser_.property(password, "value"), "");
  EXPECT_EQ(browser_.property(password, "placeholder"), "(password set)");
  // Without clearing, the typed digits would join the 2048 already in the box.
  ASSERT_TRUE(browser_.clear(quota));
  ASSERT_TRUE(browser_.type(quota, "5000"));
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=apply]"));
  // Apply turning disabled again shows that the change was taken. The result is kept in a variable
  // so that a screenshot can be made before the assertion ends the test.
  bool applied = browser_.waitUntil("return document.querySelector('.window.sheet [data-sheet-button=apply]').disabled && "
                                    "!window.zvConsole.busy;");
  if (!applied) keepScreenshot("tree-mailbox-quota-failed");
  ASSERT_TRUE(applied);
  ASSERT_TRUE(clickOn(".window.sheet [data-sheet-button=ok]"));
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.window.sheet') && !window.zvConsole.busy;"));
  // Column 4 holds the quota. rowText runs only if the wait fails, since gtest evaluates the
  // streamed message on failure alone.
  ASSERT_TRUE(waitForCell("alice", 4, "5000")) << rowText("alice");
  EXPECT_EQ(mailboxRecord("company", "alice").limit, 5000);
  EXPECT_EQ(loginRecord("alice@company").password, "stored-alice-secret");
  // Opened again, the sheet shows what was applied.
  ASSERT_TRUE(clickOn("#view .list-row .cell", "alice"));
  ASSERT_TRUE(clickOn("#cmdProperties"));
  // The value is part of the wait, as the control may exist before it is filled; the test for null
  // covers the time before the sheet is there.
  ASSERT_TRUE(browser_.waitUntil("const q = document.querySelector('.window.sheet [data-control=txtMaxSize]');"
                                 "return !!q && q.value === '5000';"));
  EXPECT_FALSE(browser_.run("return document.documentElement.outerHTML.includes('stored-alice-secret');").boolean);
  keepScreenshot("tree-mailbox-quota");
}

TEST_F(TreeBrowser, AMailboxDisabledFromItsContextMenuSaysSoInTheStatusColumn) {
  if (!ready_) return;
  openMailboxes();
  // Fixes the starting state in column 3, so that the later Disabled is known to come from the
  // menu.
  ASSERT_TRUE(waitForCell("bob", 3, "Enabled")) << rowText("bob");
  ASSERT_TRUE(rightClickOn("#view .list-row .cell", "bob"));
  ASSERT_TRUE(browser_.waitUntil("return !!document.querySelector('.menu [data-item=mnuMailboxDisable]');"));
  // The mailbox is enabled already, so the opposite command is shown but inactive. The whole class
  // string is compared, so an added class would fail here.
  EXPECT_EQ(browser_.property(browser_.find(".menu [data-item=mnuMailboxEnable]"), "className"), "menu-item inactive");
  ASSERT_TRUE(clickOn(".menu [data-item=mnuMailboxDisable]"));
  ASSERT_TRUE(waitForCell("bob", 3, "Disabled")) << rowText("bob");
  // The store keeps the disabled state as status 0.
  EXPECT_EQ(mailboxRecord("company", "bob").status, 0);
  keepScreenshot("tree-mailbox-disabled");
}

}  // namespace
}  // namespace treetest
