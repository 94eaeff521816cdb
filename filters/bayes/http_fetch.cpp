// Minimal HTTP/1.0 client: HTTP/1.0 keeps the answer unchunked and ends it
// by closing the connection.
#include "filters/bayes/http_fetch.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "platform/net/tcp_client.h"

namespace zv::bayes {
namespace {

using Clock = std::chrono::steady_clock;

// The port of a URL: digits only, at most 65535.
bool portNumber(const std::string& text, uint16_t& port) {
  // The five-character cap keeps strtoul from overflowing, and the digits-only test refuses the
  // signs and leading blanks it would otherwise accept. "65536" gets past this line and fails the
  // range test below.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool HttpGet(std::string_view url, std::string& body, std::string& reason, const HttpFetchLimits& limits) {
  // The body is emptied first, so every failure below leaves it empty; it is filled only on the
  // last step. The reason is written on failure only.
  body.clear();
  constexpr std::string_view scheme = "http://";
  if (!ascii::startsWithNoCase(url, scheme)) {
    reason = "Not an http:// URL";
    return false;
  }
  std::string_view rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  // Without a slash the whole rest was taken as the authority, and the root is asked for.
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string host(authority);
  std::string port = "80";
  // An IPv6 literal contains colons itself, so its port is looked for only behind the closing
  // bracket: "[::1]:8080" gives host "::1" and port "8080".
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string::npos) {
      reason = "Bad host in URL";
      return false;
    }
    if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
    host = host.substr(1, close - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.resize(colon);
  }
  // A CR, LF or blank in the path would break up the request line built below, so it is refused
  // before any connection is made. "host:" with nothing after the colon ends here too.
  if (host.empty() || port.empty() || path.find_first_of("\r\n ") != std::string::npos ||
      host.find_first_of("\r\n /") != std::string::npos) {
    reason = "Bad URL";
    return false;
  }

  // One deadline is fixed before connecting and handed to the connect, the send and every receive,
  // so a slow step shortens the time left for the later ones.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
  uint16_t portValue = 0;
  zv::net::TcpClient client;
  if (!portNumber(port, portValue)) {
    reason = "Host not found: " + host;
    return false;
  }
  if (!client.connect(host, portValue, deadline)) {
    reason = client.failure() == zv::net::ConnectFailure::HostNotFound ? "Host not found: " + host
                                                                        : "Could not connect to " + host + ":" + port;
    return false;
  }
  // The Host header carries the authority as the URL spells it, with brackets and port, not the
  // stripped host used for connecting.
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + std::string(authority) +
                        "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  if (!client.sendAll(request, deadline)) {
    reason = client.timedOut() ? "Timed out sending the request" : "Could not send the request";
    return false;
  }

  std::string answer;
  size_t headerLimit = 64 * 1024;
  char chunk[65536];
  for (;;) {
    ssize_t n = client.receive(chunk, sizeof chunk, deadline);
    if (n < 0) {
      reason = client.timedOut() ? "Timed out reading the answer" : "Could not read the answer";
      return false;
    }
    if (n == 0) break;
    answer.append(chunk, static_cast<size_t>(n));
    // Header and body share this buffer, so the header gets an allowance of 64 KB on top of the
    // body limit. The body is measured alone further down, once its start is known.
    if (answer.size() > limits.maxBody + headerLimit) {
      reason = "Answer too large";
      return false;
    }
  }
  client.close();

  size_t headerEnd = answer.find("\r\n\r\n");
  size_t bodyStart = headerEnd == std::string::npos ? std::string::npos : headerEnd + 4;
  // Bare line feeds are accepted as the end of the header only when no CR LF pair of line ends
  // exists anywhere in the answer.
  if (headerEnd == std::string::npos) {
    headerEnd = answer.find("\n\n");
    bodyStart = headerEnd == std::string::npos ? std::string::npos : headerEnd + 2;
  }
  if (bodyStart == std::string::npos) {
    reason = "Incomplete answer";
    return false;
  }
  size_t statusEnd = answer.find_first_of("\r\n");
  std::string statusLine = answer.substr(0, statusEnd);
  size_t space = statusLine.find(' ');
  // For "HTTP/1.0 200 OK" atoi starts behind the first blank and stops at the next, giving 200. A
  // status line without a blank gives 0 and is refused, as is a redirect.
  int status = space == std::string::npos ? 0 : atoi(statusLine.c_str() + space + 1);
  if (!ascii::startsWithNoCase(statusLine, "HTTP/") || status != 200) {
    reason = "HTTP answer: " + statusLine;
    return false;
  }
  if (answer.size() - bodyStart > limits.maxBody) {
    reason = "Answer too large";
    return false;
  }
  body = answer.substr(bodyStart);
  return true;
}

}  // namespace zv::bayes
