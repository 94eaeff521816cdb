// The WebDriver client.
#include "platform/console-web/tests/webdriver.h"

#include <unistd.h>

#include "platform/console-web/tests/web_test_client.h"
#include "testsupport/encodings.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace webtest {
namespace {

// Speaks the WebDriver protocol to a chromedriver process, one HTTP connection per command.
// start() launches the driver, waits for its status and opens a session, and the later calls put
// the id kept in session_ into their paths. The commands go through command(), which unwraps the
// reply's value and leaves a failure's description in lastError_. Elements travel as plain
// reference strings, with "" for none, so find() can feed click() or text() directly. stop()
// undoes start() in reverse and also runs from the destructor.
constexpr char kElementKey[] = "element-6066-11e4-a52e-4f735466cecf";
constexpr char kChromium[] = "/usr/bin/chromium";
constexpr char kDriver[] = "/usr/bin/chromedriver";

Json str(const std::string& s) { return Json::fromText(s); }

// A body that is not JSON becomes a null value, so callers handle a garbled answer like one
// without the member they look for.
Json parse(const std::string& body) {
  auto parsed = zv::parseJson(body);
  return parsed ? *parsed : Json::null();
}

}  // namespace

// With both absent the result reads "chromium (/usr/bin/chromium) and chromium-driver
// (/usr/bin/chromedriver)". A file that is there but not executable counts as missing.
std::string MissingBrowser() {
  std::string missing;
  if (access(kChromium, X_OK) != 0) missing += "chromium (" + std::string(kChromium) + ")";
  if (access(kDriver, X_OK) != 0) missing += std::string(missing.empty() ? "" : " and ") + "chromium-driver (" + kDriver + ")";
  return missing;
}

WebDriver::~WebDriver() { stop(); }

// Returns the reply's "value", or null with lastError_ set on failure. Success does not reset
// lastError_, so a caller that judges by it must clear it first. A body given with a method other
// than POST is not sent.
Json WebDriver::command(const char* method, const std::string& path, const Json& body) {
  bool withBody = std::string(method) == "POST";
  Headers headers{{"Host", "127.0.0.1:" + std::to_string(port_)}};
  if (withBody) headers.emplace_back("Content-Type", "application/json; charset=utf-8");
  // A POST carries a JSON object even when the command has no parameters: the default body is
  // written as an empty object, which the protocol expects of click and clear.
  std::string raw = requestBytes(method, path, headers, withBody ? zv::writeJson(body) : "");
  // Twice the script limit that start() sets, so a script that runs too long is reported by the
  // driver before this wait gives up.
  Response response = request(port_, raw, 120000);
  if (response.status == 0) {
    lastError_ = std::string("no answer from the driver to ") + method + " " + path;
    return Json::null();
  }
  Json reply = parse(response.body);
  const Json* value = reply.member("value");
  // The protocol puts an error's text in value.message; when that is absent, the first 300 bytes
  // of the body stand in, enough to recognise a wrong answer.
  if (response.status != 200) {
    const Json* message = value ? value->member("message") : nullptr;
    lastError_ = std::string(method) + " " + path + ": " + std::to_string(response.status) + " " +
                 (message ? message->text : response.body.substr(0, 300));
    return Json::null();
  }
  // A command may succeed with a null value, so null alone does not tell a failure.
  return value ? *value : Json::null();
}

// On a failure after the driver was launched, driver_ and temporary_ stay set, so that stop() or
// the destructor still ends the process and removes its folder.
bool WebDriver::start(const std::string& workFolder, std::string& error, int width, int height) {
  std::string missing = MissingBrowser();
  if (!missing.empty()) {
    error = "not installed: " + missing;
    return false;
  }
  port_ = testsupport::FreePort();
  std::string log = workFolder + "/chromedriver.log";
  // The browser's own temporary folders, which it leaves behind when it is
  // ended, in a folder of the test's (short: a socket's path is in it).
  temporary_ = testsupport::MakeTempFolder("chromium");
  // env sets TMPDIR and then replaces itself with the driver, so the process id kept is the
  // driver's own, and the browser inherits the variable from it.
  driver_ = testsupport::StartProgram({"/usr/bin/env", "TMPDIR=" + temporary_, kDriver,
                                       "--port=" + std::to_string(port_), "--allowed-ips=127.0.0.1",
                                       "--log-path=" + log},
                                      workFolder + "/chromedriver.out");
  if (driver_ < 0) {
    error = "chromedriver did not start";
    return false;
  }
  // While the driver is still starting, its port refuses connections; request() then gives status
  // 0, which counts as one more try. The requests bypass command(), so these expected misses leave
  // no text in lastError_.
  bool ready = testsupport::WaitFor(
      [&] {
        Response r = request(port_, requestBytes("GET", "/status", {{"Host", "127.0.0.1"}}), 5000);
        if (r.status != 200) return false;
        Json status = parse(r.body);
        const Json* value = status.member("value");
        const Json* isReady = value ? value->member("ready") : nullptr;
        return isReady && isReady->boolean;
      },
      60000, 50);
  if (!ready) {
    error = "chromedriver did not get ready: " + testsupport::ReadBytes(workFolder + "/chromedriver.out");
    return false;
  }
  // The profile lies in the test's work folder, so no user's own browser profile is touched. The
  // window size is written as "1280,800" for the defaults.
  std::vector<Json> args = {
      str("--headless=new"), str("--window-size=" + std::to_string(width) + "," + std::to_string(height)),
      str("--user-data-dir=" + workFolder + "/profile"), str("--no-first-run"), str("--no-default-browser-check"),
      str("--disable-gpu"), str("--disable-dev-shm-usage"), str("--disable-extensions"),
      str("--disable-background-networking"), str("--disable-component-update"), str("--disable-sync"),
      str("--disable-default-apps"), str("--disable-domain-reliability"),
      str("--disable-client-side-phishing-detection"), str("--no-pings"), str("--metrics-recording-only"),
      str("--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication,"
           "CertificateTransparencyComponentUpdater,InterestFeedContentSuggestions"),
      // Nothing leaves the machine: every address but loopback goes to a
      // proxy that is not there, and no name is looked up.
      str("--proxy-server=http://127.0.0.1:9"), str("--proxy-bypass-list=127.0.0.1;localhost;[::1]"),
      str("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1"),
  };
  // Chromium refuses to run as root with its sandbox on; for other users the sandbox stays.
  if (geteuid() == 0) args.push_back(str("--no-sandbox"));
  Json options = Json::object({{"binary", str(kChromium)}, {"args", Json::array(std::move(args))}});
  // With "dismiss", a dialog a page leaves open is closed when the next command meets it, instead
  // of blocking the commands after it.
  Json capabilities = Json::object(
      {{"alwaysMatch", Json::object({{"browserName", str("chrome")},
                                     {"goog:chromeOptions", std::move(options)},
                                     {"unhandledPromptBehavior", str("dismiss")}})}});
  Json created = command("POST", "/session", Json::object({{"capabilities", std::move(capabilities)}}));
  const Json* id = created.member("sessionId");
  if (!id) {
    error = "no browser session: " + lastError_;
    return false;
  }
  session_ = id->text;
  // Limits what run() may take in the page to 60 seconds.
  command("POST", "/session/" + session_ + "/timeouts", Json::object({{"script", Json::fromInteger(60000)}}));
  return true;
}

// The order matters: the session is deleted while the driver can still close the browser, then the
// driver ends, and the temporary folder goes last, when its users are gone. Each step is guarded
// and resets its field, so a second call does nothing.
void WebDriver::stop() {
  if (!session_.empty()) command("DELETE", "/session/" + session_);
  session_.clear();
  if (driver_ > 0) testsupport::StopProgram(driver_, 30000);
  driver_ = -1;
  if (!temporary_.empty()) testsupport::RemoveTree(temporary_);
  temporary_.clear();
}

bool WebDriver::open(const std::string& url) {
  command("POST", "/session/" + session_ + "/url", Json::object({{"url", str(url)}}));
  return lastError_.empty() || lastError_.find("/url") == std::string::npos;
}

// The script is a function body, so it must say "return" to give a result. A script that throws
// yields null, with the reason in lastError_.
Json WebDriver::run(const std::string& script, const std::vector<Json>& arguments) {
  return command("POST", "/session/" + session_ + "/execute/sync",
                 Json::object({{"script", str(script)}, {"args", Json::array(arguments)}}));
}

// The protocol marks an element inside JSON by this fixed key; a bare reference string would be
// taken as text.
Json WebDriver::elementJson(const std::string& element) const { return Json::object({{kElementKey, str(element)}}); }

// Does not wait for the element to appear; use waitUntil() first when the page is still building
// it.
std::string WebDriver::find(const std::string& css) {
  auto all = findAll(css);
  return all.empty() ? "" : all.front();
}

std::vector<std::string> WebDriver::findAll(const std::string& css) {
  // The plural endpoint answers an empty list when nothing matches, where the singular one would
  // answer an error.
  Json found = command("POST", "/session/" + session_ + "/elements",
                       Json::object({{"using", str("css selector")}, {"value", str(css)}}));
  std::vector<std::string> out;
  for (const auto& item : found.items)
    if (const Json* id = item.member(kElementKey)) out.push_back(id->text);
  return out;
}

// An empty reference, as find() gives for no match, is refused before a request is made, and
// lastError_ keeps its former text.
bool WebDriver::click(const std::string& element) {
  if (element.empty()) return false;
  lastError_.clear();
  command("POST", "/session/" + session_ + "/element/" + element + "/click");
  return lastError_.empty();
}

// Offsets 0,0 from an element mean its centre. A double click becomes five steps: one move, then
// down, up, down, up, sent as one sequence so that the browser counts the presses together.
bool WebDriver::pointer(const std::string& element, int button, int clicks) {
  if (element.empty()) return false;
  std::vector<Json> steps{Json::object({{"type", str("pointerMove")},
                                        {"duration", Json::fromInteger(0)},
                                        {"origin", elementJson(element)},
                                        {"x", Json::fromInteger(0)},
                                        {"y", Json::fromInteger(0)}})};
  for (int i = 0; i < clicks; ++i) {
    steps.push_back(Json::object({{"type", str("pointerDown")}, {"button", Json::fromInteger(button)}}));
    steps.push_back(Json::object({{"type", str("pointerUp")}, {"button", Json::fromInteger(button)}}));
  }
  Json source = Json::object({{"type", str("pointer")},
                              {"id", str("mouse")},
                              {"parameters", Json::object({{"pointerType", str("mouse")}})},
                              {"actions", Json::array(std::move(steps))}});
  // Cleared once before both commands, so a failure of either makes the result false. The DELETE
  // releases any button still held, so the next action starts from a neutral state.
  lastError_.clear();
  command("POST", "/session/" + session_ + "/actions", Json::object({{"actions", Json::array({std::move(source)})}}));
  command("DELETE", "/session/" + session_ + "/actions");
  return lastError_.empty();
}

// Button 2 is the right one and 0 the left one in the protocol's numbering.
bool WebDriver::rightClick(const std::string& element) { return pointer(element, 2, 1); }
bool WebDriver::doubleClick(const std::string& element) { return pointer(element, 0, 2); }

// Adds to what the field already holds; call clear() first to replace it.
bool WebDriver::type(const std::string& element, const std::string& value) {
  if (element.empty()) return false;
  lastError_.clear();
  command("POST", "/session/" + session_ + "/element/" + element + "/value", Json::object({{"text", str(value)}}));
  return lastError_.empty();
}

bool WebDriver::clear(const std::string& element) {
  if (element.empty()) return false;
  lastError_.clear();
  command("POST", "/session/" + session_ + "/element/" + element + "/clear");
  return lastError_.empty();
}

// Each character is pressed and released before the next, so no key stays held to combine with
// another.
bool WebDriver::keys(const std::string& value) {
  std::vector<Json> steps;
  size_t i = 0;
  while (i < value.size()) {
    // One character (a UTF-8 sequence) per key.
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(value[i]);
    // The lead byte gives the sequence's length: "é" is C3 A9 and takes 2 bytes, Enter's U+E007 is
    // EE 80 87 and takes 3. If the text ends inside a sequence, substr() stops at the end and the
    // loop finishes.
    if (c >= 0xf0) n = 4;
    else if (c >= 0xe0) n = 3;
    else if (c >= 0xc0) n = 2;
    std::string key = value.substr(i, n);
    steps.push_back(Json::object({{"type", str("keyDown")}, {"value", str(key)}}));
    steps.push_back(Json::object({{"type", str("keyUp")}, {"value", str(key)}}));
    i += n;
  }
  Json source = Json::object({{"type", str("key")}, {"id", str("keyboard")}, {"actions", Json::array(std::move(steps))}});
  lastError_.clear();
  command("POST", "/session/" + session_ + "/actions", Json::object({{"actions", Json::array({std::move(source)})}}));
  return lastError_.empty();
}

std::string WebDriver::text(const std::string& element) {
  if (element.empty()) return "";
  Json value = command("GET", "/session/" + session_ + "/element/" + element + "/text");
  return value.text;
}

// Reads the live DOM property, not the attribute in the markup. Booleans and numbers come back as
// text: a ticked box's "checked" gives "true".
std::string WebDriver::property(const std::string& element, const std::string& name) {
  if (element.empty()) return "";
  Json value = command("GET", "/session/" + session_ + "/element/" + element + "/property/" + name);
  if (value.kind == Json::Kind::Boolean) return value.boolean ? "true" : "false";
  if (value.kind == Json::Kind::Number) return std::to_string(value.integer);
  return value.text;
}

// The driver sends the PNG as Base64 text. On a failed command or undecodable text the file is not
// written.
bool WebDriver::screenshot(const std::string& file) {
  Json value = command("GET", "/session/" + session_ + "/screenshot");
  if (value.kind != Json::Kind::String || value.text.empty()) return false;
  std::string png = testsupport::Base64Decode(value.text);
  if (png.empty()) return false;
  testsupport::WriteBytes(file, png);
  return true;
}

bool WebDriver::setWindowSize(int width, int height) {
  lastError_.clear();
  command("POST", "/session/" + session_ + "/window/rect",
          Json::object({{"width", Json::fromInteger(width)}, {"height", Json::fromInteger(height)}}));
  return lastError_.empty();
}

// Only a real boolean true ends the wait; 1 or a non-empty string does not. A script that fails,
// as during a page change, counts as not yet true and may leave its text in lastError_.
bool WebDriver::waitUntil(const std::string& script, int timeoutMs) {
  return testsupport::WaitFor(
      [&] {
        Json value = run(script);
        return value.kind == Json::Kind::Boolean && value.boolean;
      },
      timeoutMs, 25);
}

// Asks for window.zvConsole first, so a page whose script has not run yet gives false rather than
// an exception.
bool WebDriver::waitIdle(int timeoutMs) {
  return waitUntil("return !!window.zvConsole && !window.zvConsole.busy && document.body.classList.contains('ready');",
                   timeoutMs);
}

}  // namespace webtest
