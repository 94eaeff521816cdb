// HTTP/1.1 requests and responses as the web console speaks them: a request
// is read from the bytes received so far, within bounds on the request line,
// the number and size of header lines and the body; a response is written
// out whole with its Content-Length. Only origin-form targets, only bodies
// with a Content-Length (no chunked requests).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zv::consoleweb {

struct HttpLimits {
  size_t maxRequestLine = 8 * 1024;
  size_t maxHeaderCount = 64;
  size_t maxHeaderBytes = 16 * 1024;  // every header line together
  size_t maxBodyBytes = 1024 * 1024;
};

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target up to '?', percent-decoded
  std::string query;   // after '?', as sent
  int minorVersion = 1;
  std::vector<HttpHeader> headers;
  std::string body;

  // The first header of that name (any case), null when there is none.
  const std::string* header(std::string_view name) const;
  size_t headerCount(std::string_view name) const;
  // Whether the connection ends after the response.
  bool wantsClose() const;
};

struct HttpResponse {
  int status = 200;
  std::vector<HttpHeader> headers;
  std::string body;
  bool close = false;  // the connection ends after it

  HttpResponse() = default;
  HttpResponse(int status, std::string contentType, std::string body);
  void set(std::string name, std::string value);
  const std::string* header(std::string_view name) const;
};

struct ParseResult {
  enum class State { NeedMore, Complete, Failed };
  State state = State::NeedMore;
  bool headersComplete = false;  // (NeedMore) only the body is still to come
  bool expectsContinue = false;  // and the client waits for "100 Continue"
  size_t consumed = 0;           // (Complete) bytes of the buffer the request took
  int status = 0;                // (Failed) the status to answer with
  std::string reason;            // (Failed) why, for the response body
};

// Reads one request from the front of buffer.
ParseResult parseRequest(std::string_view buffer, const HttpLimits& limits, HttpRequest& out);

// The status line, headers (with Content-Length) and body; with headOnly the
// body is left out but its length kept.
std::string formatResponse(const HttpResponse& response, bool headOnly = false);

const char* statusText(int status);

// %XX decoded; false when an escape is malformed or decodes to NUL.
bool percentDecode(std::string_view text, std::string& out);
// The value of name in an application/x-www-form-urlencoded query ("" and
// false when absent).
bool queryValue(std::string_view query, std::string_view name, std::string& out);
// The value of the cookie of that name in the Cookie headers.
bool cookieValue(const HttpRequest& request, std::string_view name, std::string& out);

bool equalNoCase(std::string_view a, std::string_view b);

}  // namespace zv::consoleweb
