// The web console over HTTP on loopback, as its page drives it: the first
// page and its assets, then each kind of request the page sends, on one
// persistent connection of one session over the console host with the test
// console (a postoffice of N generated mailboxes, shown as a virtual list).
// For each kind: milliseconds per request, requests per second and reply
// bytes, and the same request straight to the host's dispatcher, so the cost
// of the web layer shows.
//   console_web_bench [--mailboxes N] [--requests R]   (10000, 200)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/console-web/host_request_handler.h"
#include "platform/console-web/tests/web_test_client.h"
#include "platform/console-web/web_console.h"
#include "platform/console/tests/console_test_support.h"
#include "platform/json_text.h"

namespace {

using Clock = std::chrono::steady_clock;
using zv::Json;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "console_web_bench: %s failed: %.300s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// Ends the program on text that is not JSON, so callers may use the result without a check. They
// get a copy that does not depend on the text.
Json parse(const std::string& text) {
  auto parsed = zv::parseJson(text);
  if (!parsed) fail("a reply", text);
  return *parsed;
}

const char* const kBig[] = {"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "big", "Mailboxes"};

Json bigPath() {
  Json out = Json::array();
  for (const char* n : kBig) out.items.push_back(Json::fromText(n));
  return out;
}

// Puts "do" first and moves the other members in behind it; request("tree") alone gives an object
// with just that member.
Json request(const std::string& what, std::vector<std::pair<std::string, Json>> members = {}) {
  std::vector<std::pair<std::string, Json>> m{{"do", Json::fromText(what)}};
  for (auto& member : members) m.push_back(std::move(member));
  return Json::object(std::move(m));
}

// One connection and one login. The order is fixed: the constructor connects, open() obtains the
// cookie and the CSRF token, and only then can post() send them. get() also works before open(),
// without a cookie.
class Session {
 public:
  explicit Session(int port) : port_(port), host_("127.0.0.1:" + std::to_string(port)) {
    if (!client_.connect(port_)) fail("connecting", host_);
  }

  // Does not look at the status; that is left to the caller.
  webtest::Response get(const std::string& target, const std::string& cookie = "") {
    webtest::Headers h{{"Host", host_}};
    if (!cookie.empty()) h.emplace_back("Cookie", cookie);
    return client_.exchange(webtest::requestBytes("GET", target, h));
  }

  // Trades the start token for a session. Only the part of Set-Cookie before the first semicolon
  // is sent back, so "sid=abc; Path=/" is kept as "sid=abc"; a header without a semicolon is kept
  // whole. The CSRF token is then read with that cookie.
  void open(const std::string& token) {
    webtest::Response r = get("/?token=" + token);
    std::string cookie = r.header("Set-Cookie");
    cookie_ = cookie.substr(0, cookie.find(';'));
    Json session = parse(get("/api/session", cookie_).body);
    csrf_ = session.member("csrf")->text;
  }

  // Sends what a browser would for the console's own page: an Origin matching Host, the cookie and
  // the CSRF token. Any status but 200 ends the program. The body is returned unparsed, which
  // keeps reading the JSON out of the timed loops.
  std::string post(const Json& body) {
    webtest::Headers h{{"Host", host_},
                       {"Origin", "http://" + host_},
                       {"Content-Type", "application/json"},
                       {"Cookie", cookie_},
                       {"X-CSRF-Token", csrf_}};
    webtest::Response r = client_.exchange(webtest::requestBytes("POST", "/api", h, zv::writeJson(body)), 120000);
    if (r.status != 200) fail("a request", zv::writeJson(body) + " -> " + std::to_string(r.status) + " " + r.body);
    return r.body;
  }

 private:
  int port_;
  std::string host_;
  webtest::HttpClient client_;
  std::string cookie_;
  std::string csrf_;
};

// Averages over the requests of one kind; bytes counts reply bodies only, without the HTTP
// headers.
struct Figure {
  const char* name;
  double httpMs = 0;
  double directMs = 0;
  double bytes = 0;
};

// Requests per second follow from the mean time on the single connection, so 4 ms gives 250; a
// time of zero prints 0 instead of dividing by it.
void print(const std::vector<Figure>& figures) {
  std::printf("\n%-34s %12s %12s %12s %14s\n", "request", "ms (HTTP)", "req/s", "ms (direct)", "reply bytes");
  for (const auto& f : figures)
    std::printf("%-34s %12.3f %12.0f %12.3f %14.0f\n", f.name, f.httpMs, f.httpMs > 0 ? 1000.0 / f.httpMs : 0.0,
                f.directMs, f.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  int mailboxes = 10000;
  int requests = 200;
  // Stricter than a plain scan: an unknown name, or a known one without its value, prints the
  // usage and returns 2.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mailboxes") && i + 1 < argc) mailboxes = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--requests") && i + 1 < argc) requests = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: console_web_bench [--mailboxes N] [--requests R]\n");
      return 2;
    }
  }
  consoletest::Seed seed;
  seed.generatedInBig = mailboxes;
  std::string why;
  // The installation has to exist before the server and the direct dispatcher below are created
  // over it.
  if (!consoletest::resetInstallation(seed, &why)) fail("registering the test console", why);

  zv::consoleweb::WebConsoleOptions options;
  // Port 0 lets the system choose a free port; the real one is asked of the console after start().
  options.server.port = 0;
  options.newHandler = zv::consoleweb::hostSessions();
  zv::consoleweb::WebConsole console(std::move(options));
  if (!console.start(why)) fail("starting the console", why);
  std::string address = console.address();
  // Takes everything after "token=", whose length is the 6 added here, so the token has to be the
  // last part of the address.
  std::string token = address.substr(address.find("token=") + 6);
  Session session(console.port());

  // The first page: one request each, on one connection.
  std::printf("The page and its assets (one request each)\n%-16s %10s %10s\n", "asset", "bytes", "ms");
  size_t total = 0;
  // These requests carry no cookie, as the session is opened only after the loop.
  for (const char* target : {"/", "/console.css", "/console.js", "/favicon.svg"}) {
    auto start = Clock::now();
    webtest::Response r = session.get(target);
    double ms = msSince(start);
    if (r.status != 200) fail("loading", target);
    total += r.body.size();
    std::printf("%-16s %10zu %10.3f\n", target, r.body.size(), ms);
  }
  std::printf("%-16s %10zu\n", "together", total);

  session.open(token);
  // The direct figures come from a dispatcher of their own over the same
  // installation.
  zv::consoleweb::HostRequestHandler direct;

  // Loads the console and opens the tree down to the big list, both ways.
  Json warm = request("select", {{"path", bigPath()}, {"first", Json::fromInteger(1)}, {"count", Json::fromInteger(30)}});
  std::string first = session.post(warm);
  direct.handle(warm);
  // The view is copied out because the parsed reply is a temporary that is gone at the end of this
  // statement; a pointer or reference into it would dangle.
  Json view = *parse(first).member("view");
  std::printf("\nThe list of %d mailboxes: %s mode, %lld rows\n", mailboxes,
              view.member("virtual")->boolean ? "virtual" : "loaded", static_cast<long long>(view.member("count")->integer));

  std::vector<Figure> figures;
  // Runs the same series twice, first over HTTP and then straight to the dispatcher. Building the
  // request is timed on both sides, while writing it as JSON text is part of the HTTP time only.
  // The same make(i) serves both, so a request must not depend on an id that belongs to one side.
  auto measure = [&](const char* name, const std::function<Json(int)>& make) {
    Figure f{name};
    size_t bytes = 0;
    auto start = Clock::now();
    for (int i = 0; i < requests; ++i) bytes += session.post(make(i)).size();
    f.httpMs = msSince(start) / requests;
    f.bytes = static_cast<double>(bytes) / requests;
    start = Clock::now();
    for (int i = 0; i < requests; ++i) direct.handle(make(i));
    f.directMs = msSince(start) / requests;
    figures.push_back(f);
  };
  long long count = view.member("count")->integer;
  // The rows a scroll brings into view: 30 at a place of the list.
  measure("select: 30 rows in view", [&](int i) {
    // Jumps about the list instead of moving on row by row. With 10000 rows the divisor is 9970,
    // and i = 0, 1, 2 give rows 1, 7920 and 5869; the 30 rows from there always fit. The lower
    // bound of 1 keeps the divisor from being zero or negative for a list of 30 rows or fewer, and
    // the cast keeps the product from overflowing an int at large i.
    long long at = 1 + (static_cast<long long>(i) * 7919) % std::max<long long>(1, count - 30);
    return request("select", {{"path", bigPath()}, {"first", Json::fromInteger(at)}, {"count", Json::fromInteger(30)}});
  });
  measure("tree", [&](int) { return request("tree"); });
  Json mainMailboxes = Json::array();
  for (const char* n : {"Zelvane Management", "Duzozuvez Uvezadi", "Post Offices", "Main", "Mailboxes"})
    mainMailboxes.items.push_back(Json::fromText(n));
  measure("select: a loaded list", [&](int) { return request("select", {{"path", mainMailboxes}}); });
  measure("menu of a row", [&](int) {
    return request("menu", {{"path", mainMailboxes}, {"rows", Json::array({Json::fromText("alice")})}});
  });
  measure("properties: a sheet opened", [&](int) {
    return request("verb", {{"path", mainMailboxes},
                            {"rows", Json::array({Json::fromText("alice")})},
                            {"verb", Json::fromText("properties")}});
  });
  // Each properties verb opened a sheet; the last one's id for the next figure.
  Json opened = parse(session.post(request("verb", {{"path", mainMailboxes},
                                                    {"rows", Json::array({Json::fromText("alice")})},
                                                    {"verb", Json::fromText("properties")}})));
  Json sheetId = *opened.member("sheet")->member("id");
  // The dispatcher needs a sheet and an id of its own, since the id from the HTTP session refers
  // to that session's sheet.
  Json directOpened = direct.handle(request("verb", {{"path", mainMailboxes},
                                                     {"rows", Json::array({Json::fromText("alice")})},
                                                     {"verb", Json::fromText("properties")}}));
  Json directSheet = *directOpened.member("sheet")->member("id");
  // Measured by hand instead of through measure(), because the two sides have to name different
  // sheets in otherwise equal requests.
  Figure set{"set: a control of a sheet"};
  {
    size_t bytes = 0;
    auto start = Clock::now();
    // The value alternates, ADMIN for even i and USER for odd, so that from the second request on
    // each one changes the control instead of setting what it already holds. The direct loop below
    // uses the same sequence.
    for (int i = 0; i < requests; ++i)
      bytes += session
                   .post(request("set", {{"sheet", sheetId},
                                         {"page", Json::fromText("General")},
                                         {"control", Json::fromText("cboType")},
                                         {"value", Json::fromText(i % 2 ? "USER" : "ADMIN")}}))
                   .size();
    set.httpMs = msSince(start) / requests;
    set.bytes = static_cast<double>(bytes) / requests;
    start = Clock::now();
    for (int i = 0; i < requests; ++i)
      direct.handle(request("set", {{"sheet", directSheet},
                                    {"page", Json::fromText("General")},
                                    {"control", Json::fromText("cboType")},
                                    {"value", Json::fromText(i % 2 ? "USER" : "ADMIN")}}));
    set.directMs = msSince(start) / requests;
  }
  figures.push_back(set);
  print(figures);
  console.stop();
  return 0;
}
