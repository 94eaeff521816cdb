// A WebDriver client for the browser tests: Debian's chromedriver started on
// a reserved loopback port, driving a headless chromium with a profile of
// its own that sends nothing off the machine (a proxy that does not exist
// for every address but loopback, no name look-ups, no background network).
// Pass --no-sandbox only when running as root.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/json_text.h"

namespace webtest {

using Json = zv::Json;

// What of chromium and chromedriver is missing ("" when both are there).
std::string MissingBrowser();

class WebDriver {
 public:
  WebDriver() = default;
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Starts the driver and a browser session with a window of that size;
  // false with error set when it cannot.
  bool start(const std::string& workFolder, std::string& error, int width = 1280, int height = 800);
  void stop();

  bool open(const std::string& url);
  // The result of a script run in the page (its arguments as "arguments").
  Json run(const std::string& script, const std::vector<Json>& arguments = {});
  // Element references as the protocol gives them; empty when none.
  std::string find(const std::string& css);
  std::vector<std::string> findAll(const std::string& css);
  bool click(const std::string& element);
  bool rightClick(const std::string& element);
  bool doubleClick(const std::string& element);
  bool type(const std::string& element, const std::string& text);
  bool clear(const std::string& element);
  // Keys to the element that has the focus ("\uE007" is Enter, see the protocol).
  bool keys(const std::string& text);
  std::string text(const std::string& element);
  std::string property(const std::string& element, const std::string& name);
  bool screenshot(const std::string& file);
  bool setWindowSize(int width, int height);

  // Polls a script until it returns true (the page's requests have ended).
  bool waitUntil(const std::string& script, int timeoutMs = 60000);
  // Polls until no request of the console runs.
  bool waitIdle(int timeoutMs = 60000);

  const std::string& lastError() const { return lastError_; }

 private:
  Json command(const char* method, const std::string& path, const Json& body = Json::object());
  Json elementJson(const std::string& element) const;
  bool pointer(const std::string& element, int button, int clicks);

  pid_t driver_ = -1;
  std::string temporary_;  // the browser's TMPDIR
  int port_ = 0;
  std::string session_;
  std::string lastError_;
};

}  // namespace webtest
