// The smart host sender.
#include "connectors/router/smarthost_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/resolver.h"

namespace zv::router {
namespace {

using Clock = std::chrono::steady_clock;

// The longest reply kept; a server that says more is not one to talk to.
constexpr size_t kReplyLimit = 64 * 1024;

// One connection to the smart host, used by one thread in strict turn: connect once, then read the
// greeting with reply, then command by command. The destructor closes the socket, so the sender
// may return at any step. The socket never blocks; every pause goes through wait with a deadline,
// which is how the timeout is kept.
class Session {
 public:
  explicit Session(unsigned timeoutSeconds) : timeout_(std::chrono::seconds(timeoutSeconds)) {}
  ~Session() {
    if (fd_ >= 0) ::close(fd_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool connect(const std::string& host, int port, std::string& error) {
    in_addr address{};
    if (!zv::net::lookUpIPv4(host, &address)) {
      error = "the smart host " + host + " has no address";
      return false;
    }
    // Non-blocking from the start, so connect returns at once with EINPROGRESS and the wait below
    // bounds it by timeout_ instead of the system's own limit. On a later failure fd_ stays set
    // and the destructor closes it.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
      error = std::string("no socket: ") + std::strerror(errno);
      return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = address;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
      error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
      return false;
    }
    if (!wait(POLLOUT, Clock::now() + timeout_)) {
      error = "no connection to " + host + ":" + std::to_string(port) + " in time";
      return false;
    }
    // A refused connection also makes the socket ready, so readiness alone does not prove success;
    // SO_ERROR tells how the attempt ended.
    int failure = 0;
    socklen_t length = sizeof failure;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &length);
    if (failure != 0) {
      error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(failure);
      return false;
    }
    // Commands are short and each waits for its answer, so they should leave at once rather than
    // be held back to be joined with later data.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
  }

  // One deadline covers the whole text, not each piece. The kernel may take only part of it, so
  // sent marks where the next call goes on.
  bool send(const std::string& text) {
    size_t sent = 0;
    const Clock::time_point deadline = Clock::now() + timeout_;
    while (sent < text.size()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
      // could end the whole router.
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT, deadline)) continue;
      return false;
    }
    return true;
  }

  // The code of the next reply (its final line's), 0 when none came in
  // time; text: the reply's lines joined by blanks.
  int reply(std::string& text) {
    text.clear();
    const Clock::time_point deadline = Clock::now() + timeout_;
    for (;;) {
      // Whole lines already received are used up before the socket is read again. Bytes after the
      // final line stay in pending_ for the next call.
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!text.empty()) text += ' ';
        text += line;
        // Three digits followed by a blank or nothing end a reply; "250-" announces more lines.
        // "250-relay" and then "250 SIZE" give the text "250-relay 250 SIZE" and the code 250.
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
            (line.size() == 3 || line[3] == ' '))
          return std::atoi(line.substr(0, 3).c_str());
        if (text.size() > kReplyLimit) return 0;
        continue;
      }
      if (pending_.size() > kReplyLimit || !wait(POLLIN, deadline)) return 0;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      // 0 from recv means the other side closed the connection; a reply cut off there counts as
      // none.
      if (n <= 0) return 0;
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }

  // Sends a command line and reads its reply.
  int command(const std::string& line, std::string& text) {
    if (!send(line + "\r\n")) {
      text = "the connection was lost sending " + line.substr(0, line.find(' '));
      return 0;
    }
    return reply(text);
  }

 private:
  // Takes a point in time, not a span, so a wait broken by a signal goes on with what is left
  // instead of starting over. True also when poll reports an error or hang-up; the socket call
  // that follows finds out which.
  bool wait(short events, Clock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd ready{fd_, events, 0};
      const int n = ::poll(&ready, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      return n > 0;
    }
  }

  int fd_ = -1;
  std::chrono::seconds timeout_;
  std::string pending_;
};

std::vector<RecipientOutcome> allOf(const std::vector<std::string>& recipients, Outcome outcome,
                                    const std::string& reason) {
  std::vector<RecipientOutcome> outcomes;
  for (const std::string& address : recipients) outcomes.push_back({address, outcome, reason});
  return outcomes;
}

// Only 5xx is final: 550 fails, while 451, an unexpected 2xx and 0 (no reply) are deferred.
Outcome byCode(int code) { return code >= 500 && code < 600 ? Outcome::Failed : Outcome::Deferred; }

}  // namespace

// Splits at the first colon: "relay:2525" gives relay and 2525, "relay" alone port 25. Blanks
// around the host are dropped, but one in the port part is refused. The length limit keeps atoi in
// range; "relay:70000" passes it and falls to the range check. host and port are changed even when
// the answer is false.
bool ParseSmartHost(const std::string& setting, std::string& host, int& port) {
  const size_t colon = setting.find(':');
  host = setting.substr(0, colon);
  while (!host.empty() && (host.back() == ' ' || host.back() == '\t')) host.pop_back();
  while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.erase(0, 1);
  port = 25;
  if (colon != std::string::npos) {
    const std::string digits = setting.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    port = std::atoi(digits.c_str());
  }
  return !host.empty() && port > 0 && port <= 65535;
}

// "a\n.b" becomes "a\r\n..b\r\n.\r\n". Without the doubled dot, a line holding only "." would end
// the message early. An empty message gives just ".\r\n".
std::string DataText(const std::string& message) {
  std::string out;
  out.reserve(message.size() + message.size() / 50 + 8);
  bool lineStart = true;
  for (size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\r' || c == '\n') {
      // Skips the LF of a CR LF pair, which would otherwise count as a second, empty line.
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      out += "\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart && c == '.') out += '.';
    out += c;
    lineStart = false;
  }
  // The closing dot counts only at the start of a line, so an unfinished last line is ended first.
  if (!lineStart) out += "\r\n";
  out += ".\r\n";
  return out;
}

std::vector<RecipientOutcome> SendThroughSmartHost(const SmartHostTarget& target, const std::string& sender,
                                                   const std::vector<std::string>& recipients,
                                                   const std::string& messageFile) {
  // Read before connecting, so an unreadable file costs no connection.
  std::string message;
  if (!zv::path::readFile(messageFile, message))
    return allOf(recipients, Outcome::Deferred, "the message file cannot be read");
  Session session(target.timeoutSeconds);
  std::string error;
  if (!session.connect(target.host, target.port, error)) return allOf(recipients, Outcome::Deferred, error);
  std::string said;
  const int greeting = session.reply(said);
  if (greeting != 220)
    return allOf(recipients, Outcome::Deferred, "the smart host did not greet: " + (said.empty() ? "-" : said));
  int code = session.command("EHLO " + target.heloName, said);
  if (code != 250) code = session.command("HELO " + target.heloName, said);
  if (code != 250) return allOf(recipients, Outcome::Deferred, "the smart host refused HELO: " + said);
  // An empty sender gives "<>", the null return path.
  code = session.command("MAIL FROM:<" + sender + ">", said);
  if (code != 250) return allOf(recipients, byCode(code), "MAIL FROM: " + (said.empty() ? "no reply" : said));

  std::vector<RecipientOutcome> outcomes;
  std::vector<size_t> accepted;
  // Each pass adds exactly one outcome, so outcomes and recipients share their indexes; the
  // fill-up after a lost connection depends on that.
  for (const std::string& address : recipients) {
    code = session.command("RCPT TO:<" + address + ">", said);
    if (code == 250 || code == 251) {
      // Taken before the push, so the size is the index of the entry about to be added. With the
      // second of three recipients refused by 550, accepted holds 0 and 2, and the later steps
      // leave entry 1 failed.
      accepted.push_back(outcomes.size());
      outcomes.push_back({address, Outcome::Deferred, said});
    } else {
      outcomes.push_back({address, code == 0 ? Outcome::Deferred : byCode(code),
                          "RCPT TO: " + (said.empty() ? "no reply" : said)});
    }
    if (code == 0) {
      // The connection is gone: every recipient not yet asked waits.
      for (size_t rest = outcomes.size(); rest < recipients.size(); ++rest)
        outcomes.push_back({recipients[rest], Outcome::Deferred, "the smart host stopped answering"});
      return outcomes;
    }
  }
  if (accepted.empty()) {
    session.command("QUIT", said);
    return outcomes;
  }
  code = session.command("DATA", said);
  if (code != 354) {
    for (size_t i : accepted) outcomes[i] = {outcomes[i].address, byCode(code), "DATA: " + said};
    return outcomes;
  }
  // A message not fully sent counts as no reply, code 0, so the accepted recipients are deferred.
  code = session.send(DataText(message)) ? session.reply(said) : 0;
  for (size_t i : accepted)
    outcomes[i] = {outcomes[i].address, code == 250 ? Outcome::Sent : code == 0 ? Outcome::Deferred : byCode(code),
                   code == 0 ? "no reply to the message" : said};
  // The outcomes are settled by now, so the answer to QUIT is ignored.
  session.command("QUIT", said);
  return outcomes;
}

}  // namespace zv::router
