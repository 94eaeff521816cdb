// A browser-less client of one web console session: the token exchanged
// for the session cookie, the CSRF token read, requests posted to /api as
// the page posts them.
#pragma once

#include <string>

#include "platform/json_text.h"

namespace webtest {

class ApiSession {
 public:
  ApiSession(int port, const std::string& token);
  bool ready() const { return !cookie_.empty() && !csrf_.empty(); }
  // The reply to one request (a failed expectation when it is no 200).
  zv::Json operator()(const zv::Json& body);

 private:
  int port_;
  std::string host_;
  std::string cookie_;
  std::string csrf_;
};

}  // namespace webtest
