// Reading requests and writing responses.
#include "platform/console-web/http_message.h"

#include <cstdint>

namespace zv::consoleweb {
namespace {

// Turns received bytes into a request, and a response into bytes, without touching a socket.
// parseRequest works on the whole buffer gathered so far and keeps no state between calls, so an
// incomplete request is parsed again from its start when more has arrived. It checks the request
// line, then the headers, then the body length, and stops at the first fault with an HTTP status.
// Small helpers do the character work by ASCII rules, free of the locale. The query and cookie
// readers work later, on the text that the parser stored undecoded.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters allowed in a method or header name. Space and colon are not among them, so "Host : a"
// is refused because its name would be "Host ".
bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-': case '.':
    case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!isTokenChar(c)) return false;
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

ParseResult failed(int status, std::string reason) {
  ParseResult result;
  result.state = ParseResult::State::Failed;
  result.status = status;
  result.reason = std::move(reason);
  return result;
}

// The end of the line starting at `from` (the index of its LF), npos when it
// has not arrived. A line ends in CR LF; a bare LF is taken too.
size_t lineEnd(std::string_view buffer, size_t from) { return buffer.find('\n', from); }

// end is the index of the LF, which is left out. Only one CR is removed, so a second one stays in
// the line for the later checks to refuse.
std::string_view lineAt(std::string_view buffer, size_t from, size_t end) {
  std::string_view line = buffer.substr(from, end - from);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool parseLength(std::string_view text, uint64_t& out) {
  // Eighteen digits give at most 999999999999999999, well inside uint64_t, so the sum needs no
  // overflow check. Signs and inner spaces fail as non-digits.
  if (text.empty() || text.size() > 18) return false;
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool containsToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    // Without a comma, substr takes the rest of the list. In "keep-alive, Upgrade" the items are
    // compared as "keep-alive" and "Upgrade", so a part of a word never matches.
    std::string_view item = trim(list.substr(0, comma));
    if (equalNoCase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Gives the first header of that name, or null. The pointer leads into the headers vector and
// holds only while that vector is unchanged.
const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equalNoCase(h.name, name)) return &h.value;
  return nullptr;
}

size_t HttpRequest::headerCount(std::string_view name) const {
  size_t n = 0;
  for (const auto& h : headers)
    if (equalNoCase(h.name, name)) ++n;
  return n;
}

bool HttpRequest::wantsClose() const {
  const std::string* connection = header("Connection");
  // HTTP/1.0 closes unless keep-alive is asked for, while HTTP/1.1 stays open unless close is
  // asked for.
  if (minorVersion == 0) return !(connection && containsToken(*connection, "keep-alive"));
  return connection && containsToken(*connection, "close");
}

HttpResponse::HttpResponse(int status_, std::string contentType, std::string body_)
    : status(status_), body(std::move(body_)) {
  if (!contentType.empty()) set("Content-Type", std::move(contentType));
}

// Replaces a header of the same name whatever its case, so a second Set-Cookie set this way takes
// the place of the first.
void HttpResponse::set(std::string name, std::string value) {
  for (auto& h : headers)
    if (equalNoCase(h.name, name)) {
      h.value = std::move(value);
      return;
    }
  headers.push_back({std::move(name), std::move(value)});
}

const std::string* HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (equalNoCase(h.name, name)) return &h.value;
  return nullptr;
}

ParseResult parseRequest(std::string_view buffer, const HttpLimits& limits, HttpRequest& out) {
  // Blank lines before a request are ignored, as RFC 9112 lets a server do
  // (some clients send CR LF after a body).
  size_t start = 0;
  while (start < buffer.size() && (buffer[start] == '\r' || buffer[start] == '\n') && start < 4) ++start;

  size_t end = lineEnd(buffer, start);
  if (end == std::string_view::npos) {
    // The limit applies to an unfinished line too; otherwise a client that never sends LF could
    // make the buffer grow without end.
    if (buffer.size() - start > limits.maxRequestLine) return failed(414, "The request line is too long.");
    return {};
  }
  if (end - start > limits.maxRequestLine) return failed(414, "The request line is too long.");
  std::string_view line = lineAt(buffer, start, end);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  // Exactly two spaces must divide the line, so "GET /a b HTTP/1.1" is refused, not guessed at.
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return failed(400, "The request line is malformed.");
  std::string_view method = line.substr(0, sp1);
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (!isToken(method)) return failed(400, "The request method is malformed.");
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    if (version.substr(0, 5) == "HTTP/") return failed(505, "Only HTTP/1.1 is spoken here.");
    return failed(400, "The request line is malformed.");
  }
  // Only a path is taken as target, so a full URL or "*" is answered with 400.
  if (target.empty() || target.front() != '/') return failed(400, "The request target must be a path.");
  for (char c : target)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return failed(400, "The request target is malformed.");

  HttpRequest request;
  request.method = std::string(method);
  request.target = std::string(target);
  request.minorVersion = version == "HTTP/1.0" ? 0 : 1;
  size_t question = target.find('?');
  // The target is split at "?" before decoding, so an encoded question mark stays in the path:
  // "/a%3Fb?x=1" gives path "/a?b" and query "x=1". The query stays encoded because queryValue
  // must find "&" and "=" before it decodes.
  if (!percentDecode(target.substr(0, question), request.path)) return failed(400, "The request path is malformed.");
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));

  size_t headerBytes = 0;
  size_t at = end + 1;
  for (;;) {
    size_t next = lineEnd(buffer, at);
    if (next == std::string_view::npos) {
      // Adds the unfinished line to the bytes already counted, so one endless header line meets
      // the limit as well.
      if (headerBytes + (buffer.size() - at) > limits.maxHeaderBytes)
        return failed(431, "The request's header lines are too large.");
      return {};
    }
    std::string_view headerLine = lineAt(buffer, at, next);
    // Line ends count towards the limit: "Host: a" with CR LF is 9 bytes. The blank line that
    // closes the headers counts too.
    headerBytes += next + 1 - at;
    at = next + 1;
    if (headerBytes > limits.maxHeaderBytes) return failed(431, "The request's header lines are too large.");
    if (headerLine.empty()) break;
    if (request.headers.size() >= limits.maxHeaderCount) return failed(431, "The request has too many header lines.");
    if (headerLine.front() == ' ' || headerLine.front() == '\t') return failed(400, "Folded header lines are not taken.");
    size_t colon = headerLine.find(':');
    // An empty name fails as well, since isToken refuses empty text.
    if (colon == std::string_view::npos || !isToken(headerLine.substr(0, colon)))
      return failed(400, "A header line is malformed.");
    std::string_view value = trim(headerLine.substr(colon + 1));
    // Tab is the one control character allowed. A CR inside the value is refused here, so stored
    // values hold no line breaks.
    for (char c : value)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
        return failed(400, "A header value holds a control character.");
    request.headers.push_back({std::string(headerLine.substr(0, colon)), std::string(value)});
  }

  // Any Transfer-Encoding is refused, so Content-Length alone decides where the body ends and the
  // next request starts.
  if (request.header("Transfer-Encoding")) return failed(501, "Chunked requests are not taken; send a Content-Length.");
  uint64_t length = 0;
  if (const std::string* value = request.header("Content-Length")) {
    // Repeated lengths pass only when their text is identical: "5" with "5" is taken, "5" with
    // "05" is not.
    for (const auto& h : request.headers)
      if (equalNoCase(h.name, "Content-Length") && h.value != *value) return failed(400, "Content-Length is given twice.");
    if (!parseLength(*value, length)) return failed(400, "Content-Length is malformed.");
  }
  if (request.minorVersion == 1 && request.headerCount("Host") != 1) return failed(400, "The request needs one Host header.");
  // Checked before waiting for the body, so an oversized one is refused on its announced length
  // without being collected.
  if (length > limits.maxBodyBytes) return failed(413, "The request body is too large.");
  // at never exceeds the buffer size here, so the subtraction cannot wrap around. The result tells
  // the caller that the headers have passed every check and whether the client waits for a 100
  // reply before sending its body.
  if (buffer.size() - at < length) {
    ParseResult result;
    result.headersComplete = true;
    const std::string* expect = request.header("Expect");
    result.expectsContinue = expect && equalNoCase(*expect, "100-continue");
    return result;
  }
  request.body = std::string(buffer.substr(at, length));
  // out is written only for a complete request; after a failed or unfinished parse it still holds
  // what it held before.
  out = std::move(request);
  ParseResult result;
  result.state = ParseResult::State::Complete;
  // Counted from the start of the buffer, skipped blank lines included, so dropping this many
  // bytes leaves the beginning of the next request.
  result.consumed = at + length;
  return result;
}

const char* statusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A status missing from this table still gives a well-formed status line, only with a plain
    // "Unknown".
    default: return "Unknown";
  }
}

std::string formatResponse(const HttpResponse& response, bool headOnly) {
  std::string out;
  out.reserve(256 + response.body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(response.status);
  out += ' ';
  out += statusText(response.status);
  out += "\r\n";
  for (const auto& h : response.headers) {
    out += h.name;
    out += ": ";
    out += h.value;
    out += "\r\n";
  }
  // Replies with 1xx, 204 and 304 carry no length. For headOnly the length is still that of the
  // body left out, so a HEAD reply announces what GET would send.
  if (response.status != 304 && response.status != 204 && response.status >= 200) {
    out += "Content-Length: ";
    out += std::to_string(response.body.size());
    out += "\r\n";
  }
  if (response.close) out += "Connection: close\r\n";
  out += "\r\n";
  if (!headOnly && response.status != 304 && response.status != 204) out += response.body;
  return out;
}

bool percentDecode(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // A missing digit counts as -1, so "%" or "%4" at the end fails without reading past the
      // text. "%41" gives 4 * 16 + 1 = 65, the letter A.
      int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) return false;
      char decoded = static_cast<char>(hi * 16 + lo);
      // A decoded zero byte is refused because it would cut the text short wherever it is used as
      // a C string. On failure out may hold the part decoded so far.
      if (decoded == '\0') return false;
      out += decoded;
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

bool queryValue(std::string_view query, std::string_view name, std::string& out) {
  out.clear();
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    // The name is compared as sent, without decoding, and the first match decides. A name with no
    // "=" is found with an empty value.
    if (pair.substr(0, eq) == name) {
      std::string raw(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
      // Plus signs become spaces before decoding, so an encoded plus survives: "a+b%2Bc" gives "a
      // b+c". After decoding, the two could not be told apart.
      for (char& c : raw)
        if (c == '+') c = ' ';
      return percentDecode(raw, out);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  // False means that the name is absent; the return above gives false too when the value is
  // malformed.
  return false;
}

bool cookieValue(const HttpRequest& request, std::string_view name, std::string& out) {
  for (const auto& h : request.headers) {
    // Every Cookie header is searched, and the first pair with this name wins.
    if (!equalNoCase(h.name, "Cookie")) continue;
    std::string_view list = h.value;
    while (!list.empty()) {
      size_t semi = list.find(';');
      std::string_view pair = trim(list.substr(0, semi));
      size_t eq = pair.find('=');
      // Cookie names are compared with their case, unlike header names. A pair without "=" is
      // skipped.
      if (eq != std::string_view::npos && pair.substr(0, eq) == name) {
        std::string_view value = pair.substr(eq + 1);
        // One pair of surrounding quotes is removed; the size test keeps a lone quote from
        // counting as both ends. The value is not percent-decoded.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        out = std::string(value);
        return true;
      }
      if (semi == std::string_view::npos) break;
      list.remove_prefix(semi + 1);
    }
  }
  return false;
}

}  // namespace zv::consoleweb
