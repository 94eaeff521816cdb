// The web console over loopback with a fake request handler: the token
// exchange, cookies, CSRF and Host/Origin checks, the bounds of a request,
// persistent connections, pending prompts and abandoned ones, sessions per
// token, TLS, and the parsing of requests and addresses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console-web/console_address.h"
#include "platform/console-web/console_token.h"
#include "platform/console-web/http_message.h"
#include "platform/console-web/web_assets.h"
#include "platform/console-web/web_console.h"
#include "platform/console-web/tests/fake_console.h"
#include "platform/console-web/tests/web_test_client.h"
#include "testsupport/certificate.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "platform/console-web/tests/test_home.h"

#include <openssl/ssl.h>

namespace {

using namespace zv::consoleweb;
using webtest::Headers;
using webtest::Response;

// Runs the web console inside the test process and talks to it over loopback, mostly in raw
// request bytes, so that malformed, oversized and slow input can be sent as well. The fixture's
// helpers follow the order a page must keep: exchange the token for a cookie, read the CSRF token
// with that cookie, then post with both. The fake store, shared by the tests, shows which requests
// got as far as the handler. Other tests run the bare server with a handler that holds its
// requests, or call the parser, the address checks and the secret functions directly.
testsupport::TempHome& home() { return webtest::testHome(); }

std::string jsonText(const Json& value) { return zv::writeJson(value); }

// Text that is not JSON gives a null value rather than an error, so the caller's next check has to
// notice it.
Json parse(const std::string& text) {
  auto parsed = zv::parseJson(text);
  return parsed ? *parsed : Json::null();
}

// A test calls start() itself, because the options differ from test to test and some must prepare
// files before the console runs.
class WebConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { webtest::resetFakeStore(); }
  void TearDown() override {
    // Null when start() was never called. Some tests stop the console themselves, so stop() is
    // then called a second time here.
    if (console_) console_->stop();
  }

  void start(WebConsoleOptions options = {}) {
    // The fake is only the default: a test that brings its own handler keeps it.
    if (!options.newHandler) options.newHandler = [] { return std::make_unique<webtest::FakeConsole>(); };
    console_ = std::make_unique<WebConsole>(std::move(options));
    std::string error;
    ASSERT_TRUE(console_->start(error)) << error;
    // The port is asked of the running console, so host, origin and token can only be filled in
    // after a successful start.
    port_ = console_->port();
    host_ = "127.0.0.1:" + std::to_string(port_);
    origin_ = "http://" + host_;
    std::string address = console_->address();
    // Takes everything after token=, which is 6 characters long, and so relies on the token being
    // the last part of the address.
    token_ = address.substr(address.find("token=") + 6);
  }

  // Host is the least a request needs: without it the answer is 400, and with a foreign name 403.
  Headers base() const { return {{"Host", host_}}; }

  // The cookie ("name=value") the token is exchanged for.
  std::string exchange() {
    Response r = webtest::request(port_, webtest::requestBytes("GET", "/?token=" + token_, base()));
    EXPECT_EQ(r.status, 303);
    // Only the part before the first semicolon is kept, since a client sends back name=value and
    // not attributes such as HttpOnly.
    std::string cookie = r.header("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  // Asks for the CSRF token of the session that the cookie names. The result is empty when the
  // reply holds none.
  std::string csrfOf(const std::string& cookie) {
    Headers h = base();
    h.emplace_back("Cookie", cookie);
    Response r = webtest::request(port_, webtest::requestBytes("GET", "/api/session", h));
    EXPECT_EQ(r.status, 200) << r.body;
    Json reply = parse(r.body);
    const Json* csrf = reply.member("csrf");
    return csrf ? csrf->text : "";
  }

  // An empty cookie or CSRF value leaves its header out altogether, which is how tests send a
  // request that lacks one. Content-Type must stay third, after Host and Origin, because one test
  // replaces it by its index.
  Headers apiHeaders(const std::string& cookie, const std::string& csrf) const {
    Headers h = base();
    h.emplace_back("Origin", origin_);
    h.emplace_back("Content-Type", "application/json");
    if (!cookie.empty()) h.emplace_back("Cookie", cookie);
    if (!csrf.empty()) h.emplace_back("X-CSRF-Token", csrf);
    return h;
  }

  Response post(const Headers& headers, const Json& body) {
    return webtest::request(port_, webtest::requestBytes("POST", "/api", headers, jsonText(body)));
  }

  // A session's request and its reply.
  Json api(const std::string& cookie, const std::string& csrf, const Json& body) {
    // Records a failure for a status other than 200, so a test that expects a refusal uses post()
    // instead.
    Response r = post(apiHeaders(cookie, csrf), body);
    EXPECT_EQ(r.status, 200) << r.body;
    return parse(r.body);
  }

  std::unique_ptr<WebConsole> console_;
  int port_ = 0;
  std::string host_, origin_, token_;
};

TEST_F(WebConsoleTest, TokenIsExchangedForAnHttpOnlyStrictCookieAndKeptOwnerOnly) {
  start();
  EXPECT_EQ(token_.size(), 64u);
  EXPECT_EQ(console_->address(), "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_);
  std::string file = home().path("run/console-token");
  EXPECT_EQ(testsupport::ReadBytes(file), token_ + "\n");
  // Whoever reads this file can log in, so only its owner may read or write it.
  EXPECT_EQ(testsupport::ModeOf(file), 0600);

  // A wrong token gets nothing, and the page it gets does not echo it.
  Response wrong = webtest::request(port_, webtest::requestBytes("GET", "/?token=0123abcd", base()));
  EXPECT_EQ(wrong.status, 403);
  EXPECT_TRUE(wrong.all("Set-Cookie").empty());
  EXPECT_EQ(wrong.body.find("0123abcd"), std::string::npos);
  // A refused token must not leave a session behind either.
  EXPECT_EQ(console_->sessionCount(), 0u);

  Response r = webtest::request(port_, webtest::requestBytes("GET", "/?token=" + token_, base()));
  ASSERT_EQ(r.status, 303);
  EXPECT_EQ(r.header("Location"), "/");
  std::string cookie = r.header("Set-Cookie");
  EXPECT_EQ(cookie.find(console_->cookieName() + "="), 0u);
  EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("; Path=/"), std::string::npos);
  EXPECT_EQ(cookie.find("Secure"), std::string::npos);  // plain HTTP on loopback
  EXPECT_EQ(cookie.find(token_), std::string::npos);     // the cookie is not the token
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(console_->sessionCount(), 1u);

  // The same browser opening the address again keeps its session.
  Headers again = base();
  again.emplace_back("Cookie", cookie.substr(0, cookie.find(';')));
  Response second = webtest::request(port_, webtest::requestBytes("GET", "/?token=" + token_, again));
  EXPECT_EQ(second.status, 303);
  // No new cookie and still one session: the cookie sent along is recognised, so opening the
  // address again does not use up another of the token's sessions.
  EXPECT_TRUE(second.all("Set-Cookie").empty());
  EXPECT_EQ(console_->sessionCount(), 1u);

  std::string csrf = csrfOf(cookie.substr(0, cookie.find(';')));
  EXPECT_EQ(csrf.size(), 64u);
  Json tree = api(cookie.substr(0, cookie.find(';')), csrf, webtest::request("tree"));
  EXPECT_TRUE(tree.member("ok")->boolean);
  EXPECT_EQ(tree.member("nodes")->items[0].member("name")->text, "Zelvane Management");

  // Stopping removes the token file it wrote.
  console_->stop();
  EXPECT_FALSE(testsupport::Exists(file));
}

TEST_F(WebConsoleTest, CurlFollowsTheTokenAddressAndKeepsTheCookie) {
  start();
  std::string jar = home().path("curl-jar.txt");
  // -b reads the cookie jar and -c writes it when curl ends, while -L follows the redirect. The
  // two later runs log in with nothing but that jar.
  auto result = testsupport::RunProgram(
      {"curl", "-s", "-L", "-c", jar, "-b", jar, "-o", "/dev/null", "-w", "%{http_code} %{url_effective}",
       console_->address()},
      home().path("curl.out"), 60000);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  // The address curl ends on no longer holds the token, because the redirect leads to the bare
  // path.
  EXPECT_EQ(result.output, "200 http://127.0.0.1:" + std::to_string(port_) + "/");
  std::string cookies = testsupport::ReadBytes(jar);
  // curl marks an HttpOnly cookie in its jar by putting this prefix before the host.
  EXPECT_NE(cookies.find("#HttpOnly_127.0.0.1"), std::string::npos) << cookies;
  auto session = testsupport::RunProgram({"curl", "-s", "-b", jar, "http://" + host_ + "/api/session"},
                                         home().path("curl.out"), 60000);
  ASSERT_EQ(session.exitCode, 0);
  std::string csrf = parse(session.output).member("csrf")->text;
  auto tree = testsupport::RunProgram({"curl", "-s", "-b", jar, "-H", "Origin: " + origin_, "-H",
                                       "X-CSRF-Token: " + csrf, "-H", "Content-Type: application/json", "--data",
                                       "{\"do\":\"tree\"}", "http://" + host_ + "/api"},
                                      home().path("curl.out"), 60000);
  ASSERT_EQ(tree.exitCode, 0);
  EXPECT_TRUE(parse(tree.output).member("ok")->boolean) << tree.output;
}

TEST_F(WebConsoleTest, RequestsWithoutTheSessionCookieGet401) {
  start();
  // The CSRF value is wrong as well, yet the answer must be 401 and not 403: the session is looked
  // at before the CSRF token.
  Response noCookie = post(apiHeaders("", "x"), webtest::request("tree"));
  EXPECT_EQ(noCookie.status, 401);
  Response madeUp = post(apiHeaders(console_->cookieName() + "=" + randomSecret(), "x"), webtest::request("tree"));
  EXPECT_EQ(madeUp.status, 401);
  // Another console's cookie on the same host (cookies are not per port).
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  // The session value stays valid and only the cookie's name is changed, so the refusal comes from
  // the name alone.
  std::string otherName = "zvconsole-1" + cookie.substr(cookie.find('='));
  EXPECT_EQ(post(apiHeaders(otherName, csrf), webtest::request("tree")).status, 401);
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/api/session", base())).status, 401);
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/frame/1", base())).status, 401);
  // None of the refused requests may have reached the handler.
  EXPECT_TRUE(webtest::fakeStore().requests.empty());
}

TEST_F(WebConsoleTest, RequestsWithoutCsrfOrFromAnotherHostOrOriginGet403) {
  start();
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  // Every case carries a valid cookie and departs from a good request only in what its text names,
  // so the 403 has that one cause.
  struct Case {
    const char* what;
    std::string host;
    std::string origin;  // "" = none
    std::string csrf;
  };
  std::string port = std::to_string(port_);
  const Case cases[] = {
      {"no CSRF header", host_, origin_, ""},
      {"another CSRF value", host_, origin_, randomSecret()},
      {"the session cookie as CSRF", host_, origin_, cookie.substr(cookie.find('=') + 1)},
      {"a rebound name", "attacker.example:" + port, origin_, csrf},
      {"a rebound name and origin", "attacker.example:" + port, "http://attacker.example:" + port, csrf},
      {"another port", "127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1), origin_, csrf},
      {"no port", "127.0.0.1", origin_, csrf},
      {"a foreign origin", host_, "http://attacker.example", csrf},
      {"an origin on another port", host_, "http://127.0.0.1:1", csrf},
      {"an https origin", host_, "https://" + host_, csrf},
      {"a null origin", host_, "null", csrf},
      {"no origin", host_, "", csrf},
  };
  for (const auto& c : cases) {
    Headers h{{"Host", c.host}, {"Content-Type", "application/json"}, {"Cookie", cookie}};
    if (!c.origin.empty()) h.emplace_back("Origin", c.origin);
    if (!c.csrf.empty()) h.emplace_back("X-CSRF-Token", c.csrf);
    Response r = webtest::request(port_, webtest::requestBytes("POST", "/api", h, "{\"do\":\"tree\"}"));
    EXPECT_EQ(r.status, 403) << c.what;
  }
  EXPECT_TRUE(webtest::fakeStore().requests.empty());

  // Pages and the token exchange are refused to a foreign Host as well.
  Headers rebound{{"Host", "attacker.example:" + port}};
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/", rebound)).status, 403);
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/?token=" + token_, rebound)).status, 403);
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/console.js", rebound)).status, 403);
  // Still the one session from the exchange at the start: the right token sent under a foreign
  // Host made no second.
  EXPECT_EQ(console_->sessionCount(), 1u);

  // The names the console has: its address, localhost; any case.
  Headers local{{"Host", "LocalHost:" + port}, {"Origin", "http://localhost:" + port},
                {"Content-Type", "application/json"}, {"Cookie", cookie}, {"X-CSRF-Token", csrf}};
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("POST", "/api", local, "{\"do\":\"tree\"}")).status, 200);
  // A form post of another kind is not a request of the console.
  Headers form = apiHeaders(cookie, csrf);
  // Index 2 is Content-Type in the order that apiHeaders builds.
  form[2].second = "text/plain";
  // A plain form on another site can send text/plain without the browser asking first, which it
  // cannot do with application/json; hence the insistence on the type.
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("POST", "/api", form, "{\"do\":\"tree\"}")).status, 415);
  Response notJson = webtest::request(port_, webtest::requestBytes("POST", "/api", apiHeaders(cookie, csrf), "{do"));
  EXPECT_EQ(notJson.status, 400);
}

TEST_F(WebConsoleTest, AnUploadBecomesAnOwnerOnlyFileOfTheRunFolderAndNoNameLeadsOut) {
  start();
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  auto headers = [&](const std::string& withCookie, const std::string& withCsrf, const std::string& type,
                     const std::string& name) {
    Headers h{{"Host", host_}, {"Origin", origin_}, {"Content-Type", type}, {"X-File-Name", name}};
    if (!withCookie.empty()) h.emplace_back("Cookie", withCookie);
    if (!withCsrf.empty()) h.emplace_back("X-CSRF-Token", withCsrf);
    return h;
  };
  auto upload = [&](const Headers& h, const std::string& body) {
    return webtest::request(port_, webtest::requestBytes("POST", "/upload", h, body));
  };
  const std::string body = "a@example.org,A\r\nb@example.org,B\r\n";
  // Three refusals, each lacking one thing: the session, the CSRF token and the expected content
  // type.
  EXPECT_EQ(upload(headers("", csrf, "application/octet-stream", "m.csv"), body).status, 401);
  EXPECT_EQ(upload(headers(cookie, "", "application/octet-stream", "m.csv"), body).status, 403);
  EXPECT_EQ(upload(headers(cookie, csrf, "text/plain", "m.csv"), body).status, 415);
  const std::string folder = home().path("run/uploads");
  std::vector<std::string> kept;
  struct Case {
    std::string sent, kept;
  };
  // The last part of the sent name is kept, split at slashes and backslashes alike, and a space
  // becomes an underscore: ../../etc/pass wd.csv ends as pass_wd.csv. A name that leaves nothing
  // usable, such as two dots or the empty one, becomes upload.
  for (const Case& c : {Case{"members.csv", "members.csv"}, Case{"../../etc/pass wd.csv", "pass_wd.csv"},
                        Case{"C:\\Users\\x\\list.txt", "list.txt"}, Case{"..", "upload"}, Case{"", "upload"}}) {
    Response r = upload(headers(cookie, csrf, "application/octet-stream", c.sent), body);
    ASSERT_EQ(r.status, 200) << c.sent << " " << r.body;
    const std::string path = parse(r.body).member("path")->text;
    // rfind from position 0 matches only at the start, so the path must begin with the uploads
    // folder. The next check allows no further slash, so the file lies directly in it.
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos) << path;
    // The path must end in a dash and the kept name: for list.txt these are the last 9 characters.
    // What stands before the dash is left open.
    EXPECT_EQ(path.substr(path.size() - c.kept.size() - 1), "-" + c.kept) << path;
    EXPECT_EQ(testsupport::ReadBytes(path), body);
    EXPECT_EQ(testsupport::ModeOf(path), 0600);
    kept.push_back(path);
  }
  // The console stores uploads by itself; the request handler is not asked.
  EXPECT_TRUE(webtest::fakeStore().requests.empty());
  // The uploads go with the console.
  console_->stop();
  for (const std::string& path : kept) EXPECT_FALSE(testsupport::Exists(path)) << path;
}

// run/uploads replaced by a link: nothing is written where it leads.
TEST_F(WebConsoleTest, AnUploadFolderThatIsALinkIsRefused) {
  const std::string outside = home().path("outside");
  testsupport::MakeFolder(outside);
  testsupport::MakeFolder(home().path("run"));
  testsupport::RemoveTree(home().path("run/uploads"));
  // symlink fails when the name exists, so what was there is removed first. The link is in place
  // before the console starts.
  ASSERT_EQ(symlink(outside.c_str(), home().path("run/uploads").c_str()), 0);
  start();
  std::string cookie = exchange();
  Headers h{{"Host", host_},         {"Origin", origin_},        {"Content-Type", "application/octet-stream"},
            {"X-File-Name", "m.csv"}, {"Cookie", cookie},         {"X-CSRF-Token", csrfOf(cookie)}};
  Response r = webtest::request(port_, webtest::requestBytes("POST", "/upload", h, "data"));
  EXPECT_EQ(r.status, 500);
  EXPECT_NE(r.body.find("is a link"), std::string::npos) << r.body;
  EXPECT_TRUE(testsupport::ListBelow(outside).empty());
  // unlink removes the link and not the folder behind it. Left in place, the link would make later
  // uploads in the same home fail.
  unlink(home().path("run/uploads").c_str());
  testsupport::RemoveTree(outside);
}

TEST_F(WebConsoleTest, EveryResponseCarriesThePolicyAndForbidsFramingAndSniffing) {
  start();
  std::string cookie = exchange();
  Headers withCookie = base();
  withCookie.emplace_back("Cookie", cookie);
  // The targets mix the page, its assets, help, an unknown path and an API reply, because errors
  // need these headers as much as successes do.
  for (const char* target : {"/", "/console.js", "/console.css", "/help/", "/nothing", "/api/session"}) {
    Response r = webtest::request(port_, webtest::requestBytes("GET", target, withCookie));
    ASSERT_NE(r.status, 0) << target;
    // Position 0 means that the policy begins with this directive; the other one may stand
    // anywhere in it.
    EXPECT_EQ(r.header("Content-Security-Policy").find("default-src 'self'"), 0u) << target;
    EXPECT_NE(r.header("Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos) << target;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << target;
    EXPECT_EQ(r.header("X-Frame-Options"), "DENY") << target;
    EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer") << target;
  }
  Response page = webtest::request(port_, webtest::requestBytes("GET", "/", base()));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  Response missingHelp = webtest::request(port_, webtest::requestBytes("GET", "/help/no-such-topic.htm", base()));
  EXPECT_EQ(missingHelp.status, 404);
  EXPECT_EQ(missingHelp.header("Content-Type"), "text/html; charset=utf-8");
  Response put = webtest::request(port_, webtest::requestBytes("PUT", "/api", base(), "{}"));
  // The request has neither cookie nor CSRF token, so a 405 also shows that the method is judged
  // before either of them.
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.header("Allow"), "POST");
}

TEST_F(WebConsoleTest, ThePageAndItsAssetsWeighUnder200kBAndRevalidate) {
  start();
  size_t total = 0;
  for (const char* target : {"/", "/console.css", "/console.js", "/favicon.svg"}) {
    Response r = webtest::request(port_, webtest::requestBytes("GET", target, base()));
    ASSERT_EQ(r.status, 200) << target;
    total += r.body.size();
    std::string etag = r.header("ETag");
    ASSERT_FALSE(etag.empty());
    Headers h = base();
    h.emplace_back("If-None-Match", etag);
    Response again = webtest::request(port_, webtest::requestBytes("GET", target, h));
    // With its ETag sent back, an unchanged asset costs only the headers: 304 and no body.
    EXPECT_EQ(again.status, 304) << target;
    EXPECT_TRUE(again.body.empty());
  }
  // Only the full replies were added up, each before its revalidation. The bound is 200 * 1024 =
  // 204800 bytes.
  EXPECT_LT(total, 200u * 1024);
  // Nothing the page loads comes from another site.
  Response page = webtest::request(port_, webtest::requestBytes("GET", "/", base()));
  // The whole text of the page is searched, so even a link or a comment with such an address would
  // fail the test.
  EXPECT_EQ(page.body.find("http:"), std::string::npos);
  EXPECT_EQ(page.body.find("https:"), std::string::npos);
}

TEST_F(WebConsoleTest, OversizedRequestsAreRefusedWithTheirStatus) {
  WebConsoleOptions options;
  // A small bound makes the limit easy to cross: the 5000 bytes announced below are over 4096,
  // while the body with 3000 bytes of padding at the end stays under it.
  options.server.limits.maxBodyBytes = 4096;
  start(std::move(options));
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);

  Response longLine = webtest::request(port_, "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n");
  EXPECT_EQ(longLine.status, 414);
  // The rest of a refused request is not wanted, and the server could not tell where the next one
  // begins, so the connection has to end.
  EXPECT_EQ(longLine.header("Connection"), "close");

  Headers many = base();
  // Seventy short headers cross the bound on their number, and the single long one further down
  // the bound on their size; both give 431.
  for (int i = 0; i < 70; ++i) many.emplace_back("X-Filler-" + std::to_string(i), "1");
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/", many)).status, 431);

  Headers big = base();
  big.emplace_back("X-Big", std::string(17000, 'b'));
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/", big)).status, 431);

  // A body over the bound is refused from its Content-Length, before it is sent.
  webtest::HttpClient client;
  ASSERT_TRUE(client.connect(port_));
  std::string head = webtest::requestBytes("POST", "/api", apiHeaders(cookie, csrf));
  // Replaces the 17 characters of the header that requestBytes wrote for an empty body. The 5000
  // bytes it now announces are never sent, so the 413 can only come from the header.
  head.replace(head.find("Content-Length: 0"), 17, "Content-Length: 5000");
  Response tooLarge = client.exchange(head);
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_TRUE(client.closedWithin(30000));

  Headers chunked = apiHeaders(cookie, csrf);
  chunked.emplace_back("Transfer-Encoding", "chunked");
  Response chunkedReply = webtest::request(
      port_, "POST /api HTTP/1.1\r\n" + [&] {
        // The head is put together by hand, because requestBytes would add a Content-Length beside
        // the Transfer-Encoding.
        std::string h;
        for (const auto& [n, v] : chunked) h += n + ": " + v + "\r\n";
        return h;
      }() + "\r\n5\r\nhello\r\n0\r\n\r\n");
  // 501 and not 400: a chunked body is proper HTTP, but this server does not take it.
  EXPECT_EQ(chunkedReply.status, 501);
  EXPECT_EQ(webtest::request(port_, "GET / HTTP/1.1\r\n\r\n").status, 400);  // no Host
  // A full address as the target is refused even though the Host header is right.
  EXPECT_EQ(webtest::request(port_, "GET http://x/ HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n").status, 400);
  EXPECT_EQ(webtest::request(port_, "GET / HTTP/2.0\r\nHost: " + host_ + "\r\n\r\n").status, 505);
  EXPECT_TRUE(webtest::fakeStore().requests.empty());

  // Within the bounds all is well, and a body that waits for 100 Continue gets it.
  std::string body = "{\"do\":\"tree\",\"pad\":\"" + std::string(3000, 'p') + "\"}";
  Headers expect = apiHeaders(cookie, csrf);
  expect.emplace_back("Expect", "100-continue");
  // The server closed this client's earlier connection after the 413, so it connects again.
  ASSERT_TRUE(client.connect(port_));
  std::string bytes = webtest::requestBytes("POST", "/api", expect, body);
  // Adding 4 steps over the blank line's CR LF CR LF, so the first part holds all the headers and
  // the second starts with the body.
  size_t split = bytes.find("\r\n\r\n") + 4;
  ASSERT_TRUE(client.send(bytes.substr(0, split)));
  // The interim answer arrives before the body is sent.
  EXPECT_TRUE(client.received("HTTP/1.1 100 Continue\r\n\r\n", 60000));
  ASSERT_TRUE(client.send(bytes.substr(split)));
  Response ok = client.read();
  EXPECT_EQ(ok.status, 200) << ok.body;
}

TEST_F(WebConsoleTest, ConnectionsPersistAndEndAfterTheirIdleTime) {
  WebConsoleOptions options;
  // Short enough to wait out at the end. Until then each request has to follow the last within
  // this time, or the connection would be closed.
  options.server.idleTimeoutMs = 300;
  start(std::move(options));
  webtest::HttpClient client;
  ASSERT_TRUE(client.connect(port_));
  for (const char* target : {"/", "/console.css", "/console.js"}) {
    Response r = client.exchange(webtest::requestBytes("GET", target, base()));
    EXPECT_EQ(r.status, 200) << target;
  }
  // Two requests sent at once are answered in order.
  ASSERT_TRUE(client.send(webtest::requestBytes("GET", "/help/", base()) + webtest::requestBytes("GET", "/nothing", base())));
  // The two targets give different statuses, so answers in the wrong order would be noticed.
  EXPECT_EQ(client.read().status, 200);
  EXPECT_EQ(client.read().status, 404);
  // Nothing more is sent, so the idle time runs out and the server closes the connection.
  EXPECT_TRUE(client.closedWithin(60000));
}

// Clients that begin a request and send its headers a byte at a time, never
// finishing them, from the addresses given in turn.
class Tricklers {
 public:
  // Opens up to count connections, taking the addresses in turn, and then feeds all of them from
  // one thread. A connection that cannot be opened is left out, so a test should compare opened()
  // with the number it needs.
  Tricklers(int port, const std::string& host, int count, const std::vector<std::string>& from) {
    for (int i = 0; i < count; ++i) {
      auto client = std::make_unique<webtest::HttpClient>();
      if (!client->connect(port, "127.0.0.1", from[i % from.size()].c_str())) continue;
      // Stops inside a header's value without a line end, so the headers stay unfinished however
      // many bytes follow.
      client->send("GET / HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: ");
      clients_.push_back(std::move(client));
    }
    // Started last, when clients_ is complete, because the thread walks the vector without a lock.
    thread_ = std::thread([this] {
      while (!stop_) {
        // The result of send is ignored: the server may have closed some of these connections, and
        // the others are still to be fed.
        for (auto& client : clients_) client->send("x");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  ~Tricklers() {
    // The thread uses clients_, so it must have ended before the members are destroyed; destroying
    // a thread that was not joined would also terminate the program.
    stop_ = true;
    thread_.join();
  }
  size_t opened() const { return clients_.size(); }

 private:
  std::vector<std::unique_ptr<webtest::HttpClient>> clients_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(WebConsoleTest, TricklingClientsLeaveALoggedInRequestItsAnswer) {
  start();
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  // Twice the slots: half from the console user's own address, half from
  // eight others.
  Tricklers slow(port_, host_, 64,
                 {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.3", "127.0.0.1", "127.0.0.4", "127.0.0.1",
                  "127.0.0.5", "127.0.0.1", "127.0.0.6", "127.0.0.1", "127.0.0.7", "127.0.0.1", "127.0.0.8",
                  "127.0.0.1", "127.0.0.9"});
  ASSERT_EQ(slow.opened(), 64u);
  // Each post opens a connection of its own, so it has to win a place anew every time.
  for (int i = 0; i < 5; ++i) {
    Response r = post(apiHeaders(cookie, csrf), webtest::request("tree"));
    EXPECT_EQ(r.status, 200) << r.body;
  }
  // A client that has not logged in yet gets its page and its token's cookie too.
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", "/", base())).status, 200);
  EXPECT_FALSE(exchange().empty());
}

TEST_F(WebConsoleTest, HeadersThatDoNotArriveInTimeAreAnswered408) {
  // Each case sets one timeout to 300 ms and the other to 30 seconds, so the short one is what
  // ends the request. The first client never falls silent, and the second sends two lines and
  // stops.
  const struct {
    const char* name;
    int headerTimeoutMs, requestTimeoutMs;
    bool keepsSending;
  } cases[] = {
      {"headers trickled past their deadline", 300, 30000, true},
      {"a request that stops half-way", 30000, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebConsoleOptions options;
    options.server.headerTimeoutMs = c.headerTimeoutMs;
    options.server.requestTimeoutMs = c.requestTimeoutMs;
    start(std::move(options));
    webtest::HttpClient client;
    ASSERT_TRUE(client.connect(port_));
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: " + host_ + "\r\n"));
    std::atomic<bool> stop{false};
    // Sends from a thread of its own, because the answer has to be awaited while bytes are still
    // going out. In the case that does not keep sending, the loop ends at once.
    std::thread trickle([&] {
      while (c.keepsSending && !stop && client.send("X-Slow: y\r\n"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    Response r = client.read(60000);
    // stop is set before the join; a thread whose sends still succeed would otherwise never end.
    stop = true;
    trickle.join();
    EXPECT_EQ(r.status, 408);
    EXPECT_TRUE(client.closedWithin(60000));
    // The next case needs other timeouts, so this console is ended before start() makes a new one.
    console_->stop();
    console_.reset();
  }
}

// The server alone, with a handler that holds its requests until released.
class HeldRequests {
 public:
  // A request counts itself in, wakes whoever waits for that count, and then sleeps until
  // release(). The returned function refers to this object, which must outlive the server using
  // it.
  HttpServer::Handler handler() {
    return [this](const HttpRequest&, const Peer&) {
      std::unique_lock<std::mutex> lock(lock_);
      ++inside_;
      changed_.notify_all();
      // Waiting gives up the lock, so other requests can enter and be counted meanwhile.
      changed_.wait(lock, [&] { return released_; });
      --inside_;
      return HttpResponse(200, "text/plain", "done\n");
    };
  }
  // Waits until at least count requests are in the handler at the same time; false when that has
  // not happened after 60 seconds.
  bool waitInside(int count) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return inside_ >= count; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(lock_);
    // Never set back, so requests that come later are answered at once. One test releases before
    // its server starts, to have a handler that does not hold at all.
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int inside_ = 0;
  bool released_ = false;
};

std::string plainGet() { return webtest::requestBytes("GET", "/", {{"Host", "console"}}); }

TEST(HttpServerSlots, ANewConnectionTakesTheOldestWaitingOnesPlaceAndOnlyBusyOnesTurnItAway) {
  HeldRequests held;
  ServerOptions options;
  options.maxConnections = 2;
  // held is declared before the server and so destroyed after it, as its handler requires.
  HttpServer server(options, held.handler());
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  webtest::HttpClient first, second, third, fourth;
  ASSERT_TRUE(first.connect(server.port()));
  ASSERT_TRUE(second.connect(server.port()));
  // Two waiting connections: the third takes the place of the first.
  ASSERT_TRUE(third.connect(server.port()));
  EXPECT_TRUE(first.closedWithin(60000));
  // Both in the handler now: a fourth is turned away.
  ASSERT_TRUE(second.send(plainGet()));
  ASSERT_TRUE(third.send(plainGet()));
  // A connection whose request has not been taken up may still count as waiting. The fourth would
  // then take its place instead of being refused, so both must be inside the handler first.
  ASSERT_TRUE(held.waitInside(2));
  ASSERT_TRUE(fourth.connect(server.port()));
  Response refused = fourth.read(60000);
  // The refusal comes although this client has sent nothing: it is turned away on connecting.
  EXPECT_EQ(refused.status, 503);
  EXPECT_TRUE(fourth.closedWithin(60000));
  held.release();
  EXPECT_EQ(second.read(60000).status, 200);
  EXPECT_EQ(third.read(60000).status, 200);
  // Once answered they wait again, and the one that waited longest gives
  // way to a new one.
  EXPECT_EQ(third.exchange(plainGet(), 60000).status, 200);
  // third has just made another request, so second has now waited longest and must be the one to
  // give way.
  webtest::HttpClient fifth;
  ASSERT_TRUE(fifth.connect(server.port()));
  EXPECT_EQ(fifth.exchange(plainGet(), 60000).status, 200);
  EXPECT_TRUE(second.closedWithin(60000));
  EXPECT_EQ(third.exchange(plainGet(), 60000).status, 200);
  server.stop();
}

// A connection counts as waiting once its answer is on its way, so a client
// that has its answer never finds it still busy: here the answer is too big
// for the socket's buffers and half-read when a new connection comes, which
// takes its place, and the answer still arrives whole.
TEST(HttpServerSlots, AConnectionWhoseAnswerIsOnItsWayGivesWayAndStillSendsItWhole) {
  // 32 shifted left by 20 bits is 33554432 bytes, or 32 MB.
  const std::string big(32u << 20, 'x');
  ServerOptions options;
  options.maxConnections = 1;
  HttpServer server(options, [&](const HttpRequest& request, const Peer&) {
    return HttpResponse(200, "text/plain", request.target == "/big" ? big : "small\n");
  });
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  webtest::HttpClient answered, newer;
  ASSERT_TRUE(answered.connect(server.port()));
  ASSERT_TRUE(answered.send(webtest::requestBytes("GET", "/big", {{"Host", "console"}})));
  // Only the start of the answer is awaited, which leaves most of it unread while the next client
  // connects.
  ASSERT_TRUE(answered.received("HTTP/1.1 200", 60000));
  ASSERT_TRUE(newer.connect(server.port()));
  const Response small = newer.exchange(plainGet(), 60000);
  EXPECT_EQ(small.status, 200);
  EXPECT_EQ(small.body, "small\n");
  const Response whole = answered.read(60000);
  EXPECT_EQ(whole.status, 200);
  // An answer cut short when its place was taken would fail on the length.
  EXPECT_EQ(whole.body.size(), big.size());
  // It was only allowed to finish: once the answer is out, the connection closes.
  EXPECT_TRUE(answered.closedWithin(60000));
  server.stop();
}

TEST(HttpServerSlots, AnAddressOverItsBoundGivesUpItsOwnOldestConnection) {
  HeldRequests held;
  held.release();
  ServerOptions options;
  options.maxConnections = 8;
  // The test opens four connections in all, which is under the 8 places, so only the bound per
  // address can close one.
  options.maxConnectionsPerAddress = 2;
  HttpServer server(options, held.handler());
  std::string error;
  ASSERT_TRUE(server.start(error)) << error;
  webtest::HttpClient mine, other1, other2, other3;
  ASSERT_TRUE(mine.connect(server.port()));
  // A full exchange after each connect makes sure that the server has taken the connection in
  // before the next one comes, so their ages follow the order written here.
  EXPECT_EQ(mine.exchange(plainGet(), 60000).status, 200);
  ASSERT_TRUE(other1.connect(server.port(), "127.0.0.1", "127.0.0.2"));
  EXPECT_EQ(other1.exchange(plainGet(), 60000).status, 200);
  ASSERT_TRUE(other2.connect(server.port(), "127.0.0.1", "127.0.0.2"));
  EXPECT_EQ(other2.exchange(plainGet(), 60000).status, 200);
  ASSERT_TRUE(other3.connect(server.port(), "127.0.0.1", "127.0.0.2"));
  EXPECT_EQ(other3.exchange(plainGet(), 60000).status, 200);
  // other1 is the oldest from 127.0.0.2. mine is older still, but it belongs to another address.
  EXPECT_TRUE(other1.closedWithin(60000));
  // The older connection of another address kept its place.
  EXPECT_EQ(mine.exchange(plainGet(), 60000).status, 200);
  EXPECT_EQ(other2.exchange(plainGet(), 60000).status, 200);
  server.stop();
}

TEST_F(WebConsoleTest, ADeleteRoundTripsThroughAPendingYesNo) {
  start();
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  Json rows = Json::array({Json::fromText("company")});
  // The delete stops at its question: this reply carries the question instead of a result, and the
  // session goes on with an answer request.
  Json asked = api(cookie, csrf,
                   webtest::request("verb", {{"path", webtest::path({"Zelvane Management", "Post Offices"})},
                                             {"rows", rows},
                                             {"verb", Json::fromText("delete")}}));
  const Json* pending = asked.member("pending");
  ASSERT_TRUE(pending && pending->kind == Json::Kind::Object) << jsonText(asked);
  EXPECT_EQ(pending->member("buttons")->text, "yesno");
  EXPECT_EQ(pending->member("text")->text, "Are you sure you wish to delete the postoffice company?");

  Json answered = api(cookie, csrf, webtest::request("answer", {{"answer", Json::fromText("yes")}}));
  EXPECT_TRUE(answered.member("ok")->boolean);
  EXPECT_EQ(answered.member("pending"), nullptr);
  // The finished reply lists the prompts met on the way together with the answers they were given.
  ASSERT_EQ(answered.member("prompts")->items.size(), 1u);
  EXPECT_EQ(answered.member("prompts")->items[0].member("answer")->text, "yes");

  Json list = api(cookie, csrf, webtest::request("select", {{"path", webtest::path({"Zelvane Management", "Post Offices"})}}));
  std::vector<std::string> names;
  for (const auto& row : list.member("view")->member("rows")->items) names.push_back(row.member("key")->text);
  // The vectors are compared in order, so the rows left must also keep their places.
  EXPECT_EQ(names, (std::vector<std::string>{"Main", "<img src=x onerror=alert(1)>"}));

  // Answered No, nothing goes.
  api(cookie, csrf,
      webtest::request("verb", {{"path", webtest::path({"Zelvane Management", "Post Offices"})},
                                {"rows", Json::array({Json::fromText("Main")})},
                                {"verb", Json::fromText("delete")}}));
  api(cookie, csrf, webtest::request("answer", {{"answer", Json::fromText("no")}}));
  // Two were left after the first delete, and No must keep it at two.
  EXPECT_EQ(webtest::fakeStore().postoffices.size(), 2u);
  // Both questions were answered, so neither may count as cancelled.
  EXPECT_EQ(webtest::fakeStore().cancels, 0);
}

TEST_F(WebConsoleTest, AnAbandonedPromptIsAnsweredWithItsCancelChoice) {
  WebConsoleOptions options;
  options.promptTimeout = std::chrono::milliseconds(200);
  start(std::move(options));
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  Json asked = api(cookie, csrf,
                   webtest::request("verb", {{"path", webtest::path({"Zelvane Management", "Post Offices"})},
                                             {"rows", Json::array({Json::fromText("company")})},
                                             {"verb", Json::fromText("delete")}}));
  ASSERT_NE(asked.member("pending"), nullptr);
  // The cancel comes from the console's own timeout and not from a request, so the test polls for
  // it, taking the store's lock each time.
  ASSERT_TRUE(testsupport::WaitFor(
      [] {
        std::lock_guard<std::mutex> guard(webtest::fakeStore().lock);
        return webtest::fakeStore().cancels == 1;
      },
      60000));
  // Its cancel choice was No: the postoffice stays.
  EXPECT_EQ(webtest::fakeStore().postoffices.size(), 3u);
  // The answer that comes too late is told so.
  Json late = api(cookie, csrf, webtest::request("answer", {{"answer", Json::fromText("yes")}}));
  // A late answer is still a reply with status 200, as api() demands; the refusal is in its ok and
  // error members.
  EXPECT_FALSE(late.member("ok")->boolean);
  EXPECT_NE(late.member("error")->text.find("waited too long"), std::string::npos);
  EXPECT_EQ(webtest::fakeStore().postoffices.size(), 3u);
  // The session goes on.
  EXPECT_TRUE(api(cookie, csrf, webtest::request("tree")).member("ok")->boolean);
  EXPECT_EQ(webtest::fakeStore().cancels, 1);
}

TEST_F(WebConsoleTest, APromptAnsweredInTimeIsNotCancelled) {
  WebConsoleOptions options;
  // Ten minutes do not pass during this test, so a cancel counted at the end would mean that the
  // answered prompt was cancelled too.
  options.promptTimeout = std::chrono::minutes(10);
  start(std::move(options));
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  api(cookie, csrf,
      webtest::request("verb", {{"path", webtest::path({"Zelvane Management", "Post Offices"})},
                                {"rows", Json::array({Json::fromText("company")})},
                                {"verb", Json::fromText("delete")}}));
  Json answered = api(cookie, csrf, webtest::request("answer", {{"answer", Json::fromText("yes")}}));
  EXPECT_TRUE(answered.member("ok")->boolean);
  EXPECT_EQ(webtest::fakeStore().postoffices.size(), 2u);
  EXPECT_EQ(webtest::fakeStore().cancels, 0);
}

TEST_F(WebConsoleTest, ATokensSessionsAreBoundedAndTheLeastRecentlyUsedEnds) {
  WebConsoleOptions options;
  options.sessionsPerToken = 2;
  start(std::move(options));
  // Each exchange sends no cookie, so it makes a session of its own.
  std::string first = exchange();
  std::string second = exchange();
  std::string firstCsrf = csrfOf(first);
  std::string secondCsrf = csrfOf(second);
  api(first, firstCsrf, webtest::request("tree"));  // the second is now the least recently used
  // One session over the bound of 2. The second goes, because the first made a request after it.
  std::string third = exchange();
  EXPECT_EQ(console_->sessionCount(), 2u);
  // An ended session is like an unknown one: its old cookie and CSRF value give 401.
  EXPECT_EQ(post(apiHeaders(second, secondCsrf), webtest::request("tree")).status, 401);
  EXPECT_EQ(post(apiHeaders(first, firstCsrf), webtest::request("tree")).status, 200);
  EXPECT_EQ(post(apiHeaders(third, csrfOf(third)), webtest::request("tree")).status, 200);
  std::lock_guard<std::mutex> guard(webtest::fakeStore().lock);
  // Made minus ended gives the handlers still alive. It must equal the two sessions left, so an
  // ended session may not leave its handler behind.
  EXPECT_EQ(webtest::fakeStore().handlersMade - webtest::fakeStore().handlersEnded, 2);
}

// A handler that notes how many requests of all sessions run at once.
class OverlapProbe : public RequestHandler {
 public:
  // Static, because each session has its own handler and the count has to run over all of them.
  static inline std::atomic<int> inside{0};
  static inline std::atomic<int> most{0};
  Json handle(const Json&) override {
    int now = ++inside;
    int seen = most.load();
    // Raises most to now unless it is as high already. A failed exchange loads the current value
    // into seen, so the loop either tries again or stops: with now at 2 and seen turning out to be
    // 3, nothing is left to do.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Long enough for another session's request to come in meanwhile: a
    // span of time, not of turns, which a busy machine would stretch.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    --inside;
    return Json::object({{"ok", Json::fromBool(true)}, {"prompts", Json::array()}});
  }
  // Counted like a request, so a cancel that overlaps a request would show up too.
  Json cancelPending() override { return handle(Json::null()); }
};

TEST_F(WebConsoleTest, TheRequestsOfAllSessionsRunOneAtATime) {
  WebConsoleOptions options;
  options.newHandler = [] { return std::make_unique<OverlapProbe>(); };
  start(std::move(options));
  std::vector<std::pair<std::string, std::string>> sessions;
  for (int i = 0; i < 3; ++i) {
    std::string cookie = exchange();
    sessions.emplace_back(cookie, csrfOf(cookie));
  }
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  // The captures copy cookie and CSRF token into the thread, since C++17 does not let a lambda
  // capture a structured binding by its plain name.
  for (const auto& [cookie, csrf] : sessions)
    clients.emplace_back([&, cookie = cookie, csrf = csrf] {
      for (int i = 0; i < 40; ++i)
        if (post(apiHeaders(cookie, csrf), webtest::request("tree")).status == 200) ++answered;
    });
  for (auto& client : clients) client.join();
  // Three sessions with 40 requests each make 120, so requests that found another one running had
  // to wait and were not refused.
  EXPECT_EQ(answered, 120);
  // The highest number ever seen inside is 1, although three clients were posting at once.
  EXPECT_EQ(OverlapProbe::most, 1);
}

TEST_F(WebConsoleTest, AUrlViewsPageIsServedSandboxedInAFrameOfItsOwn) {
  start();
  std::string cookie = exchange();
  std::string csrf = csrfOf(cookie);
  Json reply = api(cookie, csrf, webtest::request("select", {{"path", webtest::path({"Zelvane Management", "Report"})}}));
  const Json* view = reply.member("view");
  ASSERT_NE(view, nullptr);
  // The reply must not carry the view's HTML itself, only the address of a frame that serves it.
  EXPECT_EQ(view->member("html"), nullptr);
  ASSERT_NE(view->member("frame"), nullptr);
  std::string frame = view->member("frame")->text;
  Headers h = base();
  h.emplace_back("Cookie", cookie);
  Response page = webtest::request(port_, webtest::requestBytes("GET", frame, h));
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Diagnostic report"), std::string::npos);
  std::string policy = page.header("Content-Security-Policy");
  // The policy begins with sandbox, so the page is confined even when its address is opened
  // outside the frame. With default-src 'none' and no script-src, no source of scripts is allowed.
  EXPECT_EQ(policy.find("sandbox"), 0u);
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(policy.find("script-src"), std::string::npos);
  // Not DENY as for the other responses, because the console's own page has to frame this one.
  EXPECT_EQ(page.header("X-Frame-Options"), "SAMEORIGIN");
  // Another session does not see it.
  std::string other = exchange();
  Headers otherHeaders = base();
  otherHeaders.emplace_back("Cookie", other);
  // 404 and not 401: the session is valid, but the frame belongs to another.
  EXPECT_EQ(webtest::request(port_, webtest::requestBytes("GET", frame, otherHeaders)).status, 404);
}

TEST_F(WebConsoleTest, ANonLoopbackBindNeedsTls) {
  // The first two mean all interfaces. The third is from a range reserved for documentation, so an
  // error about TLS shows that the address is judged before an attempt to bind it.
  for (const char* address : {"0.0.0.0", "::", "192.0.2.1"}) {
    WebConsoleOptions options;
    options.server.bindAddress = address;
    options.newHandler = [] { return std::make_unique<webtest::FakeConsole>(); };
    WebConsole console(std::move(options));
    std::string error;
    EXPECT_FALSE(console.start(error)) << address;
    EXPECT_NE(error.find("needs TLS"), std::string::npos) << error;
  }
  WebConsoleOptions options;
  // A name is refused even when it usually means loopback; the address to bind has to be given in
  // numbers.
  options.server.bindAddress = "localhost";
  options.newHandler = [] { return std::make_unique<webtest::FakeConsole>(); };
  WebConsole named(std::move(options));
  std::string error;
  EXPECT_FALSE(named.start(error));
  EXPECT_NE(error.find("numeric address"), std::string::npos) << error;
}

// Makes a self-signed certificate for console.example and loads it with its key into a server
// context. certificateFile is set first, so the caller has the path in any case; the result is
// null when making or loading the pair fails.
std::shared_ptr<SSL_CTX> testTlsContext(std::string& certificateFile) {
  certificateFile = home().path("certs/console.pem");
  std::string keyFile = home().path("certs/console.key");
  testsupport::MakeFolder(home().path("certs"));
  if (!testsupport::MakeSelfSignedCertificate(certificateFile, keyFile, "console.example")) return nullptr;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (SSL_CTX_use_certificate_file(context, certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    // No shared_ptr owns the context yet, so this path has to free it by hand.
    SSL_CTX_free(context);
    return nullptr;
  }
  // The context comes from OpenSSL and has to go back through SSL_CTX_free, not through delete.
  return std::shared_ptr<SSL_CTX>(context, SSL_CTX_free);
}

TEST_F(WebConsoleTest, OverTlsTheCookieIsSecureAndTheCertificatesNamesAreTheConsoles) {
  std::string certificateFile;
  WebConsoleOptions options;
  options.server.tls = testTlsContext(certificateFile);
  ASSERT_TRUE(options.server.tls);
  options.hostNames = certificateNames(testsupport::ReadBytes(certificateFile));
  EXPECT_EQ(options.hostNames, std::vector<std::string>{"console.example"});
  start(std::move(options));
  EXPECT_EQ(console_->address().substr(0, 8), "https://");
  std::string port = std::to_string(port_);
  std::string jar = home().path("tls-jar.txt");
  auto exchanged = testsupport::RunProgram(
      {"curl", "-s", "-k", "-c", jar, "-o", "/dev/null", "-w", "%{http_code}", "--resolve",
       "console.example:" + port + ":127.0.0.1", "https://console.example:" + port + "/?token=" + token_},
      home().path("curl.out"), 60000);
  ASSERT_EQ(exchanged.exitCode, 0) << exchanged.output;
  EXPECT_EQ(exchanged.output, "303");
  std::string cookies = testsupport::ReadBytes(jar);
  // Secure: the jar's fourth field.
  EXPECT_NE(cookies.find("\t/\tTRUE\t"), std::string::npos) << cookies;
  auto session = testsupport::RunProgram({"curl", "-s", "-k", "-b", jar, "--resolve",
                                          "console.example:" + port + ":127.0.0.1",
                                          "https://console.example:" + port + "/api/session"},
                                         home().path("curl.out"), 60000);
  EXPECT_NE(parse(session.output).member("csrf"), nullptr) << session.output;
  // Plain HTTP to the TLS port gets no page.
  Response plain = webtest::request(port_, webtest::requestBytes("GET", "/", base()), 10000);
  // Status 0 means that no HTTP answer could be read.
  EXPECT_EQ(plain.status, 0);
}

TEST(HttpRequestParsing, RequestsAreReadWithinTheirBounds) {
  HttpLimits limits;
  struct Case {
    std::string bytes;
    ParseResult::State state;
    // Compared only for Failed; the 0 of the other cases is a filler.
    int status;
  };
  using S = ParseResult::State;
  // NeedMore marks a proper beginning whose rest may still come, such as 2 of 5 announced body
  // bytes. Equal repeated lengths pass, while 2 and 3 together fail, since the body's end would be
  // in doubt. Only version 1.1 has to name a Host. The last two cases have no line end yet and
  // fail already, so the bounds hold before a line is complete.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", S::Complete, 0},
      {"GET / HTTP/1.1\nHost: a\n\n", S::Complete, 0},
      {"\r\nGET / HTTP/1.1\r\nHost: a\r\n\r\n", S::Complete, 0},
      {"GET / HTTP/1.0\r\n\r\n", S::Complete, 0},
      {"GET / HTTP/1.1\r\nHost: a\r\n", S::NeedMore, 0},
      {"GET / HTTP/1.1\r\n\r\n", S::Failed, 400},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", S::Failed, 400},
      {"GET /a b HTTP/1.1\r\nHost: a\r\n\r\n", S::Failed, 400},
      {"GET * HTTP/1.1\r\nHost: a\r\n\r\n", S::Failed, 400},
      {"G(T / HTTP/1.1\r\nHost: a\r\n\r\n", S::Failed, 400},
      {"GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", S::Failed, 400},
      {"GET / HTTP/1.1\r\nBad Name: x\r\nHost: a\r\n\r\n", S::Failed, 400},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: a\x01b\r\n\r\n", S::Failed, 400},
      {"GET /%zz HTTP/1.1\r\nHost: a\r\n\r\n", S::Failed, 400},
      {"GET /%00 HTTP/1.1\r\nHost: a\r\n\r\n", S::Failed, 400},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nab", S::Failed, 400},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: -1\r\n\r\n", S::Failed, 400},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab", S::Complete, 0},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nab", S::NeedMore, 0},
      {"POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 99999999999\r\n\r\n", S::Failed, 413},
      {"POST / HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n", S::Failed, 501},
      {"GET / HTTP/3\r\nHost: a\r\n\r\n", S::Failed, 505},
      {"GET /" + std::string(9000, 'x'), S::Failed, 414},
      {"GET / HTTP/1.1\r\nX: " + std::string(17000, 'x'), S::Failed, 431},
  };
  for (const auto& c : cases) {
    HttpRequest request;
    ParseResult result = parseRequest(c.bytes, limits, request);
    EXPECT_EQ(result.state, c.state) << c.bytes.substr(0, 60);
    if (c.state == S::Failed) {
      EXPECT_EQ(result.status, c.status) << c.bytes.substr(0, 60);
    }
  }

  HttpRequest request;
  std::string two = "POST /api?x=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabcGET / HTTP/1.1\r\n";
  ParseResult first = parseRequest(two, limits, request);
  ASSERT_EQ(first.state, ParseResult::State::Complete);
  EXPECT_EQ(request.body, "abc");
  EXPECT_EQ(request.path, "/api");
  EXPECT_EQ(request.query, "x=1");
  EXPECT_TRUE(request.wantsClose());
  // The 3 body bytes are followed directly by the next request, and consumed must end between the
  // two so that a server can keep the rest.
  EXPECT_EQ(two.substr(first.consumed), "GET / HTTP/1.1\r\n");

  std::string value;
  // %41 is A and the plus sign a space, so ab%41+c becomes abA c. The z without a value does no
  // harm, and below, tokens is not taken for token.
  EXPECT_TRUE(queryValue("a=1&token=ab%41+c&z", "token", value));
  EXPECT_EQ(value, "abA c");
  EXPECT_FALSE(queryValue("tokens=1", "token", value));
  // Two Cookie headers written in different case are both searched, and the quotes around xyz are
  // taken off. The start of a name, as in the last check, is no match.
  request.headers = {{"Cookie", "a=1; zvconsole-8090=\"xyz\""}, {"cookie", "b=2"}};
  EXPECT_TRUE(cookieValue(request, "zvconsole-8090", value));
  EXPECT_EQ(value, "xyz");
  EXPECT_TRUE(cookieValue(request, "b", value));
  EXPECT_FALSE(cookieValue(request, "zvconsole", value));
}

TEST(ConsoleAddressChecks, HostAndOriginNameTheConsoleItself) {
  // The arguments are the address, the port, whether TLS is in use, and further names the console
  // goes by.
  ConsoleAddress loopback("127.0.0.1", 8090, false, {});
  EXPECT_TRUE(loopback.hostAllowed("127.0.0.1:8090"));
  EXPECT_TRUE(loopback.hostAllowed("localhost:8090"));
  // A final dot marks a complete DNS name and changes nothing, and neither does the case.
  EXPECT_TRUE(loopback.hostAllowed("LOCALHOST.:8090"));
  // A Host without a port means the scheme's default, 80 for http, and this console is on 8090.
  EXPECT_FALSE(loopback.hostAllowed("127.0.0.1"));
  EXPECT_FALSE(loopback.hostAllowed("127.0.0.1:80"));
  EXPECT_FALSE(loopback.hostAllowed("127.0.0.1:8090x"));
  EXPECT_FALSE(loopback.hostAllowed("localhost.attacker.example:8090"));
  EXPECT_FALSE(loopback.hostAllowed("[::1]:8090"));
  EXPECT_FALSE(loopback.hostAllowed(""));
  EXPECT_TRUE(loopback.originAllowed("http://localhost:8090"));
  // An origin has no path, so even a single slash at its end makes it a different string.
  EXPECT_FALSE(loopback.originAllowed("http://localhost:8090/"));
  EXPECT_FALSE(loopback.originAllowed("https://localhost:8090"));
  EXPECT_EQ(loopback.origin(), "http://127.0.0.1:8090");

  ConsoleAddress six("::1", 9000, false, {});
  EXPECT_TRUE(six.hostAllowed("[::1]:9000"));
  // 0:0::1 and ::1 are two spellings of one address, so addresses are compared by value and not as
  // text.
  EXPECT_TRUE(six.hostAllowed("[0:0::1]:9000"));
  EXPECT_TRUE(six.hostAllowed("localhost:9000"));
  EXPECT_EQ(six.origin(), "http://[::1]:9000");

  ConsoleAddress tls("192.0.2.7", 443, true, {"Mail.Example.com"});
  // 443 is the default port of https, so Host may leave it out; the configured name matches in any
  // case.
  EXPECT_TRUE(tls.hostAllowed("mail.example.com"));
  EXPECT_TRUE(tls.hostAllowed("192.0.2.7:443"));
  EXPECT_FALSE(tls.hostAllowed("localhost:443"));
  EXPECT_TRUE(tls.originAllowed("https://mail.example.com"));
  EXPECT_FALSE(tls.originAllowed("http://mail.example.com"));
  EXPECT_EQ(tls.origin(), "https://192.0.2.7:443");

  ConsoleAddress everywhere("0.0.0.0", 8090, true, {});
  EXPECT_TRUE(everywhere.hostAllowed("127.0.0.1:8090"));  // an interface's address
  EXPECT_FALSE(everywhere.hostAllowed("0.0.0.0:8090"));
}

TEST(ConsoleSecrets, SecretsAreRandomAndComparedWhole) {
  std::string a = randomSecret();
  std::string b = randomSecret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(sameSecret(a, a));
  EXPECT_FALSE(sameSecret(a, b));
  // A secret cut short by one character does not match, although all it has is right.
  EXPECT_FALSE(sameSecret(a, a.substr(0, 63)));
  // Two empty strings do not match, so a secret that was never set cannot be met by a value that
  // was never sent.
  EXPECT_FALSE(sameSecret("", ""));
}

}  // namespace
