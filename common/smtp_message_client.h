// A small SMTP client for programs that send one message straight to a
// server: connect and wait for the greeting, send one command line and wait
// for one of the reply codes it expects. A reply is read to its last line
// ("NNN " or "NNN" alone); only a code that opens one of its lines counts,
// and where several lines carry listed codes the order of the list decides.
// The connect, each send and each reply wait end a set time after they
// began; a wait also ends when the reply is whole or the peer closes.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/tcp_client.h"

namespace zv::smtpclient {

// The COM interface error range the callers report in.
inline constexpr int32_t kErrorBase = static_cast<int32_t>(0x80040000);

// A socket failure: number (kErrorBase + 2003 or + 2004), source and
// description as the caller raises them; errorString the outcome text.
class SmtpError : public std::runtime_error {
 public:
  SmtpError(int32_t number, std::string source, std::string description, std::string errorString)
      : std::runtime_error(description), number(number), source(std::move(source)),
        description(std::move(description)), errorString(std::move(errorString)) {}
  int32_t number;
  std::string source;
  std::string description;
  std::string errorString;
};

// The Windows Sockets number of an errno value (10061 for a refused
// connection, ...), 11001 for a host that cannot be found.
int socketErrorNumber(int error);

// When text begins with a whole reply, the bytes it takes (0 otherwise) and
// the codes that open its lines, in order. Lines without a code are skipped.
size_t takeReply(std::string_view text, std::vector<std::string>& lineCodes);
// The first code of the list (comma-separated) found among the line codes,
// "" when none is.
std::string pickCode(const std::vector<std::string>& lineCodes, std::string_view codes);

class Connection {
 public:
  // waitLimit: how long one reply wait may last.
  explicit Connection(std::chrono::milliseconds waitLimit = std::chrono::seconds(60)) : waitLimit_(waitLimit) {}
  ~Connection() { disconnect(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Port 0 means 25. Throws SmtpError (+ 2004, "SMTPConnect") when no
  // connection can be made; returns "220", "421" or "" (no greeting).
  std::string connect(const std::string& server, int32_t port);
  void disconnect();

  // Sends line + CR LF (nothing when line is empty) and, with codes
  // (comma-separated, in order of preference), waits for the reply and
  // returns its code when it is one of them, "" otherwise. Without codes
  // returns "" at once. "General Error" when the line could not be sent.
  // A receive error throws SmtpError (+ 2003, "SMTPProcessClientCommand")
  // whose outcome text names the command as shownAs, or as the line sent
  // with its CR LF when shownAs is empty (a secret line passes a name).
  std::string command(std::string_view line, std::string_view codes, std::string_view shownAs = {});
  // The same for a text that already holds its own line ends.
  std::string sendText(std::string_view text, std::string_view codes, std::string_view shownAs);

  // The reply collected by the last wait (for logs).
  const std::string& lastReply() const { return reply_; }

 private:
  std::string waitFor(std::string_view codes, std::string_view shownAs);

  zv::net::TcpClient client_;
  std::chrono::milliseconds waitLimit_;
  std::string reply_;
  std::string pending_;  // bytes after the last judged reply
};

}  // namespace zv::smtpclient
