// The tests' HTTP client.
#include "platform/console-web/tests/web_test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace webtest {
namespace {

// Drives an HTTP server over a plain IPv4 socket and hands back parsed responses. connect opens
// the socket, send writes raw bytes, and fill is the one place that receives, appending to
// buffer_. read cuts one response off the front of that buffer and leaves the surplus for the next
// call, so a connection can be reused. Failures and timeouts come back as false or a default
// Response. Header names are compared here without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Gives the first match, or an empty string when the header is absent; a header that may repeat
// needs all.
std::string Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) return v;
  return "";
}

std::vector<std::string> Response::all(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : headers)
    if (sameName(n, name)) out.push_back(v);
  return out;
}

HttpClient::~HttpClient() { close(); }

// Also clears the buffer and the closed flag, so that a reconnect does not see leftovers from the
// last connection. Calling it twice is harmless.
void HttpClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  closed_ = false;
}

bool HttpClient::connect(int port, const char* address, const char* from) {
  close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  // Binding picks the source address the server will see. The port stays 0, so the system chooses
  // a free one.
  if (from) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close();
      return false;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &to.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close();
    return false;
  }
  return true;
}

bool HttpClient::send(std::string_view raw) {
  while (!raw.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the test program.
    ssize_t n = ::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    raw.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Waits for one batch of bytes. False means a timeout, an error or the end of the stream, and just
// the last two set closed_ when they come from recv.
bool HttpClient::fill(int timeoutMs) {
  if (closed_ || fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int n = ::poll(&p, 1, timeoutMs);
  if (n <= 0) return false;
  char chunk[65536];
  ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
  if (got <= 0) {
    closed_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(got));
  return true;
}

Response HttpClient::read(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Clamped at 0 because poll takes a negative timeout to mean wait forever.
    return static_cast<int>(ms < 0 ? 0 : ms);
  };
  for (;;) {
    size_t end = buffer_.find("\r\n\r\n");
    if (end != std::string::npos) {
      Response response;
      std::string head = buffer_.substr(0, end);
      size_t lineEnd = head.find("\r\n");
      std::string status = head.substr(0, lineEnd);
      // "HTTP/1.1 200" is 12 characters, with the code at positions 9 to 11, so anything shorter
      // holds no full code.
      if (status.size() < 12) return {};
      int code = std::atoi(status.substr(9, 3).c_str());
      size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
      while (at < head.size()) {
        size_t next = head.find("\r\n", at);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(at, next - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
          size_t v = colon + 1;
          while (v < line.size() && line[v] == ' ') ++v;
          response.headers.emplace_back(line.substr(0, colon), line.substr(v));
        }
        at = next + 2;
      }
      // Without a Content-Length the body is taken as empty, and whatever follows the head stays
      // in the buffer.
      size_t length = 0;
      std::string lengthText = response.header("Content-Length");
      if (!lengthText.empty()) length = std::strtoul(lengthText.c_str(), nullptr, 10);
      // The 4 is the blank line's "\r\n\r\n". With end at 40 and a length of 5, 49 bytes are
      // needed. fill only appends, so end stays valid.
      while (buffer_.size() < end + 4 + length)
        if (!fill(left())) return {};
      response.body = buffer_.substr(end + 4, length);
      // Removes just this response; bytes of a following one are kept for the next read.
      buffer_.erase(0, end + 4 + length);
      response.status = code;
      if (code == 100) continue;  // an interim answer: the real one follows
      return response;
    }
    if (!fill(left())) return {};
  }
}

Response HttpClient::exchange(std::string_view raw, int timeoutMs) {
  if (!send(raw)) return {};
  return read(timeoutMs);
}

// Searches without consuming, so a later read still finds the same bytes.
bool HttpClient::received(std::string_view text, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (buffer_.find(text) == std::string::npos) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (ms <= 0 || !fill(static_cast<int>(ms))) return false;
  }
  return true;
}

// Data that arrives meanwhile is buffered and does not end the wait; the peer must close, or recv
// must fail, before the deadline.
bool HttpClient::closedWithin(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (ms <= 0) return false;
    fill(static_cast<int>(ms));
  }
  return true;
}

std::string requestBytes(std::string_view method, std::string_view target, const Headers& headers,
                         std::string_view body) {
  std::string out;
  out.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
  for (const auto& [name, value] : headers) out.append(name).append(": ").append(value).append("\r\n");
  // A POST with an empty body still states a length of 0, while other methods leave the header
  // out.
  if (!body.empty() || method == "POST") out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  out.append("\r\n").append(body);
  return out;
}

// Uses a connection of its own, closed by the client's destructor on return.
Response request(int port, std::string_view raw, int timeoutMs) {
  HttpClient client;
  if (!client.connect(port)) return {};
  return client.exchange(raw, timeoutMs);
}

}  // namespace webtest
