// The fixture of the browser tests: a console, a headless chromium driven
// over WebDriver with the console's address open, and a screenshot of each
// test's end state in the build folder. Without chromium or chromedriver a
// test is skipped naming what is missing, and fails when CI=true.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/console-web/tests/webdriver.h"
#include "platform/console-web/web_console.h"

namespace webtest {

class BrowserTest : public ::testing::Test {
 protected:
  // Starts the console with these options (its handler factory set) and
  // the browser on its address; a skipped or failed test when it cannot.
  void startConsole(zv::consoleweb::WebConsoleOptions options);
  // The browser on a console already listening at address (the line
  // zelvane-admin serve printed).
  void startBrowser(const std::string& address);
  // A failed (CI=true) or skipped test when the browser cannot run here.
  void requireBrowser();
  void TearDown() override;

  // The screenshot of the end state: <build>/tests/console-screenshots/NAME.png
  void keepScreenshot(const std::string& name);

  // Elements of the page: the one whose text is exactly text (under css).
  std::string byText(const std::string& css, const std::string& text);
  bool waitForText(const std::string& css, const std::string& text, int timeoutMs = 60000);
  bool waitGone(const std::string& css, const std::string& text, int timeoutMs = 60000);
  // Clicks the element (the one with exactly that text, when given), found
  // again and again until the click goes through: the page draws lists anew
  // as replies come.
  bool clickOn(const std::string& css, const std::string& text = "");
  bool rightClickOn(const std::string& css, const std::string& text = "");
  // Clicks and waits until the page's requests have ended.
  bool clickAndSettle(const std::string& element);
  // Clicks the arrow of a node of the tree, unless it is open already.
  void openNode(const std::string& name);
  // Opens the nodes of a path one by one, as clicks on their arrows would,
  // and selects the last.
  void openPath(const std::vector<std::string>& path);
  std::string statusText();

  std::unique_ptr<zv::consoleweb::WebConsole> console_;
  WebDriver browser_;
  bool ready_ = false;
};

}  // namespace webtest
