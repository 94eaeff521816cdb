/*
 * Holds the client side of an SMTP dialogue: connecting, sending text and waiting until a reply is
 * whole. Waits go through waitFor, which fills pending_ from the socket until takeReply finds a
 * final line, then lets pickCode choose among the codes the caller expects. pending_ carries bytes
 * beyond one reply to the next wait. A failed connect or receive throws SmtpError, while a
 * time-out or an unexpected code gives an empty string.
 */
#include "common/smtp_message_client.h"

#include <cerrno>
#include <vector>

namespace zv::smtpclient {
namespace {

// Empty entries are dropped but blanks are kept: "220,,421" gives 220 and 421, while "220, 421"
// gives " 421", which matches no reply.
std::vector<std::string> splitCodes(std::string_view codes) {
  std::vector<std::string> list;
  size_t start = 0;
  while (start < codes.size()) {
    size_t end = codes.find(',', start);
    if (end == std::string_view::npos) end = codes.size();
    std::string code(codes.substr(start, end - start));
    if (!code.empty()) list.push_back(code);
    start = end + 1;
  }
  return list;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Returns how many bytes the first whole reply takes, or 0 with no codes while its final line is
// missing. "250-a\r\n250 b\r\n" gives 14 and the codes 250, 250; after the first line alone it
// gives 0.
size_t takeReply(std::string_view text, std::vector<std::string>& lineCodes) {
  lineCodes.clear();
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lineCodes.clear();
      return 0;
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    // Lines without a leading code are passed over, yet their bytes still count as part of the
    // reply.
    if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || !isDigit(line[2])) continue;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-') continue;
    lineCodes.emplace_back(line.substr(0, 3));
    if (line.size() == 3 || line[3] == ' ') return start;
  }
}

std::string pickCode(const std::vector<std::string>& lineCodes, std::string_view codes) {
  for (const std::string& expected : splitCodes(codes))
    for (const std::string& code : lineCodes)
      if (code == expected) return code;
  return "";
}

int socketErrorNumber(int error) {
  switch (error) {
    case ECONNREFUSED: return 10061;
    case ETIMEDOUT: return 10060;
    case EHOSTUNREACH: return 10065;
    case ENETUNREACH: return 10051;
    case ECONNRESET: return 10054;
    case ECONNABORTED: return 10053;
    case ENOTCONN: return 10057;
    case EADDRNOTAVAIL: return 10049;
    case EACCES: return 10013;
    case EMFILE: return 10024;
    // Some errno values differ from the Winsock ones only by 10000, such as EINVAL, 22 and 10022.
    // The cases above cover others that do not: ECONNREFUSED is 111 on Linux.
    default: return 10000 + error;
  }
}

std::string Connection::connect(const std::string& server, int32_t port) {
  disconnect();
  if (port == 0) port = 25;
  int error = 0;
  if (port < 0 || port > 65535)
    error = 10049;
  else if (!client_.connect(server, static_cast<uint16_t>(port), zv::net::DeadlineAfter(waitLimit_)))
    error = client_.failure() == zv::net::ConnectFailure::HostNotFound ? 11001 : socketErrorNumber(client_.error());
  if (error != 0) {
    std::string text = "Windows Sockets error " + std::to_string(error);
    throw SmtpError(kErrorBase + 2004, "SMTPConnect", text, "Failed to connect to mail server: " + text);
  }
  // Bytes left from an earlier connection must not be taken for the new server's greeting.
  pending_.clear();
  return waitFor("220,421", "");
}

void Connection::disconnect() { client_.close(); }

std::string Connection::command(std::string_view line, std::string_view codes, std::string_view shownAs) {
  std::string text;
  if (!line.empty()) text = std::string(line) + "\r\n";
  return sendText(text, codes, shownAs.empty() ? std::string_view(text) : shownAs);
}

// A failed send is reported as the text "General Error", not thrown. With no codes nothing is
// read, so a reply to this text is left for the next wait.
std::string Connection::sendText(std::string_view text, std::string_view codes, std::string_view shownAs) {
  if (!text.empty() && !client_.sendAll(text, zv::net::DeadlineAfter(waitLimit_))) return "General Error";
  if (codes.empty()) return "";
  return waitFor(codes, shownAs);
}

std::string Connection::waitFor(std::string_view codes, std::string_view shownAs) {
  reply_.clear();
  // One deadline covers the whole reply, so a server that sends it in small pieces cannot extend
  // the wait.
  const auto deadline = std::chrono::steady_clock::now() + waitLimit_;
  std::vector<std::string> lineCodes;
  bool whole = false;
  bool closed = false;
  while (client_.connected()) {
    size_t consumed = takeReply(pending_, lineCodes);
    if (consumed > 0) {
      reply_ = pending_.substr(0, consumed);
      pending_.erase(0, consumed);
      whole = true;
      break;
    }
    // Tested after takeReply, so that a last line completed at the close is parsed once more
    // before the loop ends.
    if (closed) break;
    char buffer[4096];
    ssize_t n = client_.receive(buffer, sizeof buffer, deadline);
    if (n < 0 && client_.timedOut()) break;
    if (n == 0) {
      // No more will come: a last line the peer did not end still counts.
      if (!pending_.empty() && pending_.back() != '\n') pending_ += "\r\n";
      closed = true;
      continue;
    }
    if (n < 0) {
      std::string number = std::to_string(socketErrorNumber(client_.error()));
      throw SmtpError(kErrorBase + 2003, "SMTPProcessClientCommand", "Windows Sockets error " + number,
                      "Windows Sockets error processing " + std::string(shownAs) + " command: " + number);
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
  if (!whole) {
    // The incomplete text is kept in reply_ so that the caller can still see what arrived.
    reply_ = pending_;
    return "";
  }
  return pickCode(lineCodes, codes);
}

}  // namespace zv::smtpclient
