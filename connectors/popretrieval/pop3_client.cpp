// The retrieval connector's POP3 conversation.
#include "connectors/popretrieval/pop3_client.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "common/ascii.h"
#include "common/message_limits.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_history.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_settings.h"
#include "connectors/popretrieval/spool_files.h"
#include "connectors/popretrieval/spool_settle.h"
#include "services/runtime/md5.h"
#include "services/runtime/service_logs.h"

using namespace zv::runtime;

namespace zv::popc {

namespace {

constexpr size_t kReceiveBlock = 8191;
constexpr size_t kReplyLimit = 8192;
constexpr size_t kReplyHandedBack = 1024;
constexpr size_t kLineBuffer = 16384;
constexpr size_t kLogTextLimit = 2047;
constexpr const char* kLoopHeader = "X-ZelvanePOPC: ";

zv::net::Deadline commandDeadline(const RetrievalContext& c) {
  return c.CommandTimeoutMs == 0 ? zv::net::kNoDeadline
                                 : zv::net::DeadlineAfter(std::chrono::milliseconds(c.CommandTimeoutMs));
}

bool sendAll(RetrievalContext& c, const std::string& data) {
  if (c.Closed) {
    errno = ENOTCONN;
    return false;
  }
  if (c.Connection.sendAll(data, commandDeadline(c))) return true;
  errno = c.Connection.error();
  return false;
}

// The byte count, 0 closed, -1 error (EAGAIN once the command time-out
// has passed).
ssize_t receive(RetrievalContext& c, char* buffer, size_t size) {
  if (c.Closed) {
    errno = ENOTCONN;
    return -1;
  }
  return c.Connection.receive(buffer, size, commandDeadline(c));
}

std::string cutAtCR(const std::string& text) {
  std::string cut = text.substr(0, text.find('\r'));
  if (cut.size() > kLogTextLimit) cut.resize(kLogTextLimit);
  return cut;
}

// What the logs show of a command: never the password, nor an APOP digest,
// which with the logged greeting would let the password be guessed offline.
std::string loggableCommand(const std::string& command) {
  if (command.compare(0, 4, "PASS") == 0) return "PASS *\r\n";
  if (command.compare(0, 5, "APOP ") == 0) {
    const size_t blank = command.find(' ', 5);
    return command.substr(0, blank) + (blank == std::string::npos ? "" : " *") + "\r\n";
  }
  return command;
}

// A reply as the logs show it: a server that echoes the password back does
// not put it into them.
std::string withoutPassword(const RetrievalContext& c, std::string text) {
  if (c.Password.empty()) return text;
  for (size_t at = 0; (at = text.find(c.Password, at)) != std::string::npos; at += 1) text.replace(at, c.Password.size(), "*");
  return text;
}

void logExchange(RetrievalContext& c) {
  WriteW3CLogLine(c);
  WriteActivityLogLine(c);
}

// The socket number stays in the context for the logs; Closed tells that
// nothing can be sent any more.
void closeSocket(RetrievalContext& c) {
  c.Connection.close();
  c.Closed = true;
}

// How one RETR ended.
enum class Download { Complete, Failed, EndConversation, Refused };

// The state of the message lines while one message is received.
struct MessageReceiver {
  RetrievalContext& c;
  bool statusSeen = false;
  bool inHeaders = true;
  bool loopDetected = false;
  bool writeFailed = false;
  bool continuation = false;  // the buffer starts inside a line already flushed in part
  bool ended = false;
  std::string pending;

  void writeLine(std::string_view line) {
    if (!WriteSpoolLine(c, line)) writeFailed = true;
  }

  void messageLine(std::string_view line) {
    if (!line.empty() && line.front() == '.') {
      writeLine(line.substr(1));
      return;
    }
    if (inHeaders && RetrievalOptions().LoopProtection == 1) {
      const std::string_view prefix(kLoopHeader);
      if (zv::ascii::startsWithNoCase(line, prefix)) {
        if (line.substr(prefix.size()).starts_with(RetrievalOptions().LoopGuardId)) loopDetected = true;
        return;
      }
      if (line.empty()) {
        writeLine(std::string(kLoopHeader) + RetrievalOptions().LoopGuardId);
        writeLine("");
        inHeaders = false;
        return;
      }
    }
    writeLine(line);
  }

  // Takes the complete lines out of pending. EndConversation when the server
  // refused the message.
  Download takeLines(int number) {
    size_t start = 0;
    for (;;) {
      const size_t end = pending.find("\r\n", start);
      if (end == std::string::npos) break;
      std::string_view line(pending.data() + start, end - start);
      start = end + 2;
      if (continuation) {
        // The rest of a long line: no line-start rule applies to it.
        if (!WriteSpoolBytes(c, line) || !WriteSpoolBytes(c, "\r\n")) writeFailed = true;
        continuation = false;
        continue;
      }
      if (!statusSeen) {
        statusSeen = true;
        const bool ok = line.starts_with("+OK");
        if (line.starts_with("-ERR")) {
          WriteDebugLogFormat(kDebugLog,
                              "Retrieval failure for %s, username %s. Closing connection. Server returned: %s\r\n",
                              c.MailServer.c_str(), c.UserName.c_str(), std::string(line).c_str());
          SetW3CCommandFields(c, "RETR " + std::to_string(number), std::string(line));
          logExchange(c);
          return Download::EndConversation;
        }
        SetW3CCommandFields(c, "RETR " + std::to_string(number), std::string(line));
        logExchange(c);
        if (ok) continue;
      }
      if (line == ".") {
        ended = true;
        break;
      }
      messageLine(line);
    }
    pending.erase(0, start);
    return Download::Complete;
  }

  // A line longer than the buffer: what is waiting is written unchanged and
  // the line goes on in the next block, where no line-start rule applies.
  void flushLongLine() {
    if (pending.size() < kLineBuffer) return;
    // A CR at the end may begin the line's CR LF.
    const size_t keep = pending.back() == '\r' ? 1 : 0;
    std::string_view piece(pending.data(), pending.size() - keep);
    if (!continuation && !piece.empty() && piece.front() == '.') piece.remove_prefix(1);
    if (!WriteSpoolBytes(c, piece)) writeFailed = true;
    pending.erase(0, pending.size() - keep);
    continuation = true;
  }
};

// Receives message number j after its RETR was sent.
Download receiveMessage(RetrievalContext& c, int number, bool& loopDetected) {
  MessageReceiver receiver{c, false, true, false, false, false, false, {}};
  std::array<char, kReceiveBlock> block{};
  c.BytesReceived = 0;
  // Room for the status line and the transparency dots beside the message.
  const uint64_t maximum = MaximumMessageBytes();
  const uint64_t maximumBytes = maximum == UINT64_MAX ? maximum : maximum + maximum / 16 + kLineBuffer;
  while (!receiver.ended) {
    const ssize_t n = receive(c, block.data(), block.size());
    if (n < 0) {
      WriteDebugLogFormat(kDebugLog, "(recv) Error receiving message [%d]. Return Value: (%d)\n", c.Socket, errno);
      closeSocket(c);
      DiscardSpoolFiles(c);
      return Download::EndConversation;
    }
    if (n == 0) {
      DiscardSpoolFiles(c);
      return Download::Failed;
    }
    c.BytesReceived += n;
    // The server's word on a size is never taken: what arrives is counted,
    // and a message past the maximum (or one that never ends) is dropped
    // with the conversation, without QUIT, so nothing is deleted there.
    if (static_cast<uint64_t>(c.BytesReceived) > maximumBytes) {
      WriteDebugLogFormat(kDebugLog,
          "Retrieval failure for %s, username %s. Message %d is larger than the maximum message size; the "
          "connection is closed.\n",
          c.MailServer.c_str(), c.UserName.c_str(), number);
      closeSocket(c);
      DiscardSpoolFiles(c);
      return Download::EndConversation;
    }
    receiver.pending.append(block.data(), static_cast<size_t>(n));
    if (!receiver.statusSeen && receiver.pending.find("\r\n") == std::string::npos) {
      if (receiver.pending.size() >= kLineBuffer) {
        // No status line at all: nothing here can be trusted as a message.
        WriteDebugLogFormat(kDebugLog, "Retrieval failure for %s, username %s. No status line.\n", c.MailServer.c_str(),
                            c.UserName.c_str());
        closeSocket(c);
        DiscardSpoolFiles(c);
        return Download::EndConversation;
      }
      continue;
    }
    if (receiver.takeLines(number) == Download::EndConversation) {
      DiscardSpoolFiles(c);
      return Download::Refused;
    }
    if (!receiver.ended) receiver.flushLongLine();
  }
  loopDetected = receiver.loopDetected;
  if (receiver.writeFailed) {
    WriteDebugLogFormat(kDebugLog, "Error: Could not save message file %s\n", c.MessageID.c_str());
    DiscardSpoolFiles(c);
    return Download::Failed;
  }
  return Download::Complete;
}

// What the conversation spooled is made durable first: the server deletes
// the messages marked with DELE only at QUIT. When that fails the
// connection is closed without QUIT, so the server keeps them.
void quit(RetrievalContext& c) {
  if (c.Closed) return;
  if (!SettleSpooledItems(c)) {
    WriteDebugLogFormat(kDebugLog, "Could not write the retrieved messages to disk; %s keeps them.\n",
                        c.MailServer.c_str());
    closeSocket(c);
    return;
  }
  c.CommandVerb = "QUIT";
  std::string command = "QUIT\r\n";
  std::string reply;
  ExchangeCommand(c, command, reply);
}

}  // namespace

void SetW3CCommandFields(RetrievalContext& c, const std::string& command, const std::string& reply) {
  c.CommandText = cutAtCR(command);
  c.ReplyText = cutAtCR(reply);
}

std::string APOPTimestamp(const std::string& greeting) {
  const size_t open = greeting.find('<');
  if (open == std::string::npos) return {};
  const size_t close = greeting.find('>', open);
  if (close == std::string::npos) return greeting.substr(open);
  return greeting.substr(open, close - open + 1);
}

int ExchangeCommand(RetrievalContext& c, std::string& command, std::string& reply) {
  c.BytesSent = 0;
  c.BytesReceived = 0;
  if (!command.empty()) {
    if (!sendAll(c, command)) {
      const int error = errno;
      command = loggableCommand(command);
      WriteDebugLogFormat(kDebugLog, "Error sending command %s (s: %d - error: %d)\n", command.c_str(), c.Socket,
                          error);
      return 0;
    }
    c.BytesSent += static_cast<int64_t>(command.size());
  }
  command = loggableCommand(command);
  std::string text;
  std::array<char, kReceiveBlock> block{};
  for (;;) {
    const ssize_t n = receive(c, block.data(), block.size());
    if (n == 0) {
      WriteDebugLogFormat(kDebugLog, "Remote server closed connection (%d)\n", c.Socket);
      return 0;
    }
    if (n < 0) {
      WriteDebugLogFormat(kDebugLog, "Error receiving response from remote server (%d). %d\n", c.Socket, errno);
      return 0;
    }
    c.BytesReceived += n;
    text.append(block.data(), static_cast<size_t>(n));
    // The status counts once its line is complete: a reply cut in two must
    // not be read in half, nor its rest taken for the next reply.
    const size_t lineEnd = text.rfind("\r\n");
    if (lineEnd != std::string::npos) {
      const std::string_view complete(text.data(), lineEnd + 2);
      const bool ok = complete.find("+OK") != std::string_view::npos;
      if (ok || complete.find("-ERR") != std::string_view::npos) {
        reply = text.substr(0, kReplyHandedBack);
        SetW3CCommandFields(c, command, withoutPassword(c, reply));
        logExchange(c);
        return ok ? 1 : 0;
      }
    }
    if (text.size() >= kReplyLimit) {
      WriteDebugLogFormat(kDebugLog, "Reply from remote server passed %d bytes without a status (%d)\n",
                          static_cast<int>(kReplyLimit), c.Socket);
      // Nothing more from this server can be read as a reply.
      closeSocket(c);
      return 0;
    }
  }
}

void RetrieveAccount(RetrievalContext& c) {
  c.BytesSent = 0;
  c.BytesReceived = 0;
  c.TimeTaken = 0;
  c.StartTick = ProcessClockMilliseconds();
  c.Agent = "POP-IN";
  WriteDebugLogFormat(kDebugLog, "Retrieving messages from: %s\n", c.MailServer.c_str());
  const bool keepsHistory = c.LeaveOnServer && c.DownloadNewOnly;
  if (keepsHistory && HistoryBasePath(c).empty()) {
    WriteDebugLogFormat(kDebugLog, "Download history of mailbox %s in post office %s has no valid path; not fetched.\n",
                        c.Mailbox.c_str(), c.Postoffice.c_str());
    return;
  }

  c.Sender = "[SMTP:" + RetrievalOptions().BadMailNotificationSenderAddress + "]";
  c.CommandTimeoutMs = GetCommandTimeoutMs();
  const auto connectDeadline = commandDeadline(c);
  if (!c.Connection.connect(c.MailServer, static_cast<uint16_t>(c.Port), connectDeadline)) {
    switch (c.Connection.failure()) {
      case zv::net::ConnectFailure::NoSocket:
        WriteDebugLogFormat(kDebugLog, "Communications Error: Could Not Create Socket. (Err: %d)\n",
                            c.Connection.error());
        break;
      case zv::net::ConnectFailure::HostNotFound:
        WriteDebugLogFormat(kDebugLog, "Communications Error: Could not get host information for %s.\n",
                            c.MailServer.c_str());
        break;
      default:
        WriteDebugLogFormat(kDebugLog, "Communications Error: Socket connection to %s failed (Err: %d).\n",
                            c.MailServer.c_str(), c.Connection.error());
        break;
    }
    closeSocket(c);
    return;
  }
  c.Socket = c.Connection.fd();
  c.Closed = false;
  c.RemoteAddress = c.Connection.peerAddress();
  c.CommandVerb = "CONN";
  c.LocalAddress = c.Connection.localAddress();

  std::string command;
  std::string greeting;
  if (!ExchangeCommand(c, command, greeting)) {
    WriteDebugLog("Communications Error: Connect failed.\n");
    closeSocket(c);
    return;
  }

  int retrieved = 0;
  bool loggedIn = false;
  std::string reply;
  if (c.APOP) {
    c.CommandVerb = "APOP";
    const std::string digestInput = APOPTimestamp(greeting) + c.Password;
    char digest[33] = "";
    MD5_HexDigest(digestInput.c_str(), digest);
    command = "APOP " + c.UserName + " " + digest + "\r\n";
    loggedIn = ExchangeCommand(c, command, reply) == 1;
  } else {
    c.CommandVerb = "USER";
    command = "USER " + c.UserName + "\r\n";
    if (ExchangeCommand(c, command, reply)) {
      c.CommandVerb = "PASS";
      command = "PASS " + c.Password + "\r\n";
      loggedIn = ExchangeCommand(c, command, reply) == 1;
      if (!loggedIn)
        WriteDebugLogFormat(kDebugLog, "Password failure for %s, username %s. Server returned: %s",
                            c.MailServer.c_str(), c.UserName.c_str(), withoutPassword(c, reply).c_str());
    } else {
      WriteDebugLogFormat(kDebugLog, "Login failure for %s, username %s. Server returned: %s", c.MailServer.c_str(),
                          c.UserName.c_str(), withoutPassword(c, reply).c_str());
    }
  }

  if (loggedIn) {
    c.CommandVerb = "STAT";
    command = "STAT\r\n";
    int count = 0;
    if (!ExchangeCommand(c, command, reply)) {
      WriteDebugLog("Failed to log into server\n");
    } else {
      // "+OK <count> <size>": a count that is no number, or one past what a
      // poll takes, is not believed.
      const char* digits = reply.c_str() + std::min<size_t>(reply.size(), 3);
      char* end = nullptr;
      const long long claimed = std::strtoll(digits, &end, 10);
      count = end == digits || claimed < 0 ? 0 : static_cast<int>(std::min<long long>(claimed, INT32_MAX));
      const uint32_t perPoll = GetMaximumMessagesPerPoll();
      if (perPoll != 0 && static_cast<uint32_t>(count) > perPoll) {
        WriteDebugLogFormat(kDebugLog, "Server %s claims %lld messages; this poll takes %u of them.\n",
                            c.MailServer.c_str(), claimed, perPoll);
        count = static_cast<int>(perPoll);
      }
    }
    for (int number = 1; number <= count && !c.Closed; ++number) {
      c.UniqueId.clear();
      if (keepsHistory) {
        c.CommandVerb = "UIDL";
        command = "UIDL " + std::to_string(number) + "\r\n";
        if (!ExchangeCommand(c, command, reply)) {
          WriteDebugLogFormat(kDebugLog,
              "Server %s does not support UIDL command. Cannot download new only and leave on server.\n",
              c.MailServer.c_str());
          quit(c);
          closeSocket(c);
          return;
        }
        // "+OK <number> <unique id>", the id kept whole.
        const size_t first = reply.find_first_of(" \t");
        const size_t numberStart = first == std::string::npos ? first : reply.find_first_not_of(" \t", first);
        const size_t numberEnd = numberStart == std::string::npos ? numberStart : reply.find_first_of(" \t", numberStart);
        const size_t idStart = numberEnd == std::string::npos ? numberEnd : reply.find_first_not_of(" \t", numberEnd);
        if (idStart != std::string::npos) {
          const size_t idEnd = reply.find_first_of(" \t\r\n", idStart);
          c.UniqueId = reply.substr(idStart, idEnd == std::string::npos ? std::string::npos : idEnd - idStart);
        }
      }
      if (IsNewMessage(c) == 0) continue;

      bool failed = false;
      bool loop = false;
      if (!OpenSpoolFile(c)) {
        failed = true;
      } else {
        WriteSpoolingCommandFile(c);
        c.CommandVerb = "RETR";
        command = "RETR " + std::to_string(number) + "\r\n";
        c.CommandText = "RETR " + std::to_string(number);
        c.ReplyText.clear();
        c.BytesSent = 0;
        if (!sendAll(c, command)) {
          WriteDebugLogFormat(kDebugLog, "Error sending command %s (s: %d - e: %d)\n", command.c_str(), c.Socket,
                              errno);
          failed = true;
          DiscardSpoolFiles(c);
        } else {
          c.BytesSent = static_cast<int64_t>(command.size());
          switch (receiveMessage(c, number, loop)) {
            case Download::EndConversation:
              SettleSpooledItems(c);
              return;
            case Download::Refused:
              quit(c);
              closeSocket(c);
              return;
            case Download::Failed:
              failed = true;
              break;
            case Download::Complete:
              if (loop) {
                WriteDebugLogFormat(kDebugLog,
                    "Message has already passed through Zelvane POP Retreiver. Message ignored. Remote Domain %s "
                    "User %s\n",
                    c.MailServer.c_str(), c.UserName.c_str());
                DiscardSpoolFiles(c);
              } else if (FinishSpoolFile(c)) {
                ++retrieved;
              } else {
                // Not durable: the server keeps it and a later poll fetches it again.
                DiscardSpoolFiles(c);
                failed = true;
              }
              break;
          }
        }
      }
      if (!c.LeaveOnServer && !failed && !loop) {
        c.CommandVerb = "DELE";
        command = "DELE " + std::to_string(number) + "\r\n";
        ExchangeCommand(c, command, reply);
      } else if (keepsHistory && !failed) {
        // Recorded once the items are on disk (SettleSpooledItems).
        c.PendingHistory.push_back(c.UniqueId);
      }
    }
  }

  quit(c);
  if (retrieved > 0)
    WriteDebugLogFormat(kDebugLog, "Retrieved %d messages for mailbox %s in post office %s.\n", retrieved,
                        c.Mailbox.c_str(), c.Postoffice.c_str());
  closeSocket(c);
}

}  // namespace zv::popc
