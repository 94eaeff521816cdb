// The console snap-in in the web console, drawn by the renderer in headless
// chromium: a domain of a postoffice deleted once its question is
// confirmed, and left when it is not.
#include <gtest/gtest.h>

#include <memory>

#include "admin/console/tests/tree/tree_test_support.h"
#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/browser_support.h"

namespace treetest {
namespace {

class TreeBrowser : public webtest::BrowserTest {
 protected:
  void SetUp() override {
    requireBrowser();
    if (IsSkipped() || HasFatalFailure()) return;
    freshStore();
    Builder().postoffice("company").domain("company", "example.org").domain("company", "other.org");
    zv::consoleweb::WebConsoleOptions options;
    options.newHandler = [] { return std::make_unique<zv::consoleweb::HostRequestHandler>(); };
    startConsole(std::move(options));
  }

  // Selects the row and presses Delete; true when the question is shown.
  bool askToDelete(const std::string& row) {
    if (!clickOn("#view .list-row .cell", row) || !clickOn("#cmdDelete")) return false;
    return browser_.waitUntil("return !!document.querySelector('.dialog.prompt button[data-answer=yes]');");
  }
};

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
  ASSERT_TRUE(browser_.waitUntil("return !document.querySelector('.dialog') && !window.zvConsole.busy;"));
  EXPECT_FALSE(byText("#view .list-row .cell", "example.org").empty());
  ASSERT_TRUE(askToDelete("example.org"));
  keepScreenshot("tree-domain-delete-confirmation");
  ASSERT_TRUE(clickOn(".dialog.prompt button[data-answer=yes]"));
  ASSERT_TRUE(waitGone("#view .list-row .cell", "example.org"));
  EXPECT_FALSE(byText("#view .list-row .cell", "other.org").empty());
  EXPECT_EQ(browser_.find(".dialog"), "");
  keepScreenshot("tree-domain-deleted");
  // The record is gone from the store, not only from the page.
  Console console;
  EXPECT_EQ(column(console(R"({"do":"select","path":)" + machinePath({"Post Offices", "company", "Domains"}) + "}")),
            (std::vector<std::string>{"other.org"}));
}

}  // namespace
}  // namespace treetest
