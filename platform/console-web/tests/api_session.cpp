// The tests' client of a web console session.
#include "platform/console-web/tests/api_session.h"

#include <gtest/gtest.h>

#include "platform/console-web/tests/web_test_client.h"

namespace webtest {
namespace {

// Text that does not parse becomes a JSON null, so callers get a value to check either way.
zv::Json replyOf(const std::string& text) {
  auto parsed = zv::parseJson(text);
  return parsed ? *parsed : zv::Json::null();
}

}  // namespace

// Trades the token for a cookie, then fetches the CSRF token with it. Only the part before the
// first ';' is kept, so "a=b; Path=/" becomes "a=b". Nothing is checked here; a failed sign-in
// shows in the first call.
ApiSession::ApiSession(int port, const std::string& token) : port_(port), host_("127.0.0.1:" + std::to_string(port)) {
  Response r = request(port_, requestBytes("GET", "/?token=" + token, {{"Host", host_}}));
  std::string cookie = r.header("Set-Cookie");
  cookie_ = cookie.substr(0, cookie.find(';'));
  Response session = request(port_, requestBytes("GET", "/api/session", {{"Host", host_}, {"Cookie", cookie_}}));
  zv::Json reply = replyOf(session.body);
  if (const zv::Json* csrf = reply.member("csrf")) csrf_ = csrf->text;
}

zv::Json ApiSession::operator()(const zv::Json& body) {
  Headers h{{"Host", host_},
            {"Origin", "http://" + host_},
            {"Content-Type", "application/json"},
            {"Cookie", cookie_},
            {"X-CSRF-Token", csrf_}};
  Response r = request(port_, requestBytes("POST", "/api", h, zv::writeJson(body)), 120000);
  // EXPECT records the failure with the body and goes on, so the reply is still returned.
  EXPECT_EQ(r.status, 200) << r.body;
  return replyOf(r.body);
}

}  // namespace webtest
