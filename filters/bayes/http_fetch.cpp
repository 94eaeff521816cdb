// Minimal HTTP/1.0 client: HTTP/1.0 keeps the answer unchunked and ends it
// by closing the connection.
#include "filters/bayes/http_fetch.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "common/ascii.h"
#include "common/socket_waits.h"

namespace zv::bayes {
namespace {

using Clock = std::chrono::steady_clock;

int connectTo(const std::string& host, const std::string& port, Clock::time_point deadline, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    reason = "Host not found: " + host;
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    if (errno == EINPROGRESS && zv::net::WaitReady(fd, POLLOUT, deadline)) {
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) break;
    }
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) reason = "Could not connect to " + host + ":" + port;
  return fd;
}

}  // namespace

bool HttpGet(std::string_view url, std::string& body, std::string& reason, const HttpFetchLimits& limits) {
  body.clear();
  constexpr std::string_view scheme = "http://";
  if (!ascii::startsWithNoCase(url, scheme)) {
    reason = "Not an http:// URL";
    return false;
  }
  std::string_view rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  std::string host(authority);
  std::string port = "80";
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
  if (host.empty() || port.empty() || path.find_first_of("\r\n ") != std::string::npos ||
      host.find_first_of("\r\n /") != std::string::npos) {
    reason = "Bad URL";
    return false;
  }

  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
  int fd = connectTo(host, port, deadline, reason);
  if (fd < 0) return false;
  std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + std::string(authority) +
                        "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    if (!zv::net::WaitReady(fd, POLLOUT, deadline)) {
      close(fd);
      reason = "Timed out sending the request";
      return false;
    }
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      close(fd);
      reason = "Could not send the request";
      return false;
    }
    sent += static_cast<size_t>(n);
  }

  std::string answer;
  size_t headerLimit = 64 * 1024;
  char chunk[65536];
  for (;;) {
    if (!zv::net::WaitReady(fd, POLLIN, deadline)) {
      close(fd);
      reason = "Timed out reading the answer";
      return false;
    }
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      close(fd);
      reason = "Could not read the answer";
      return false;
    }
    if (n == 0) break;
    answer.append(chunk, static_cast<size_t>(n));
    if (answer.size() > limits.maxBody + headerLimit) {
      close(fd);
      reason = "Answer too large";
      return false;
    }
  }
  close(fd);

  size_t headerEnd = answer.find("\r\n\r\n");
  size_t bodyStart = headerEnd == std::string::npos ? std::string::npos : headerEnd + 4;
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
