// The raw HTTP/1.1 client of the web console's tests: requests written byte
// for byte (so a test can send what no browser would), responses read with
// their Content-Length over one loopback connection that may carry several.
// Also what the browser tests speak WebDriver with.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webtest {

struct Response {
  int status = 0;  // 0: nothing (whole) came
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::string header(std::string_view name) const;  // "" when absent
  std::vector<std::string> all(std::string_view name) const;
};

class HttpClient {
 public:
  HttpClient() = default;
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // from: the local address to connect from (another loopback one), or the
  // system's choice.
  bool connect(int port, const char* address = "127.0.0.1", const char* from = nullptr);
  bool send(std::string_view raw);
  Response read(int timeoutMs = 30000);
  Response exchange(std::string_view raw, int timeoutMs = 30000);
  // True when text has arrived (whole responses are still read after it).
  bool received(std::string_view text, int timeoutMs);
  // True when the server closes the connection within the time.
  bool closedWithin(int timeoutMs);
  void close();

 private:
  bool fill(int timeoutMs);
  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;
// A request's bytes: the headers as given (a Host header is not added) and
// a Content-Length when there is a body.
std::string requestBytes(std::string_view method, std::string_view target, const Headers& headers,
                         std::string_view body = "");
// One request on a connection of its own.
Response request(int port, std::string_view raw, int timeoutMs = 30000);

}  // namespace webtest
