// Reply coalescing and session receives.
#include "services/imap/response_io.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "services/framework/reply_record.h"
#include "services/framework/session_io.h"
#include "services/framework/session_socket.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

using namespace zv::tls;

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

// Used twice: keepResponse passes it as the limit on logged reply text, and noteReceived copies up
// to this many received bytes plus a terminator, so CommandArguments must hold at least 513 bytes.
constexpr int kKeptResponseBytes = 512;

// Written only by SessionReceive and kept per thread, so it must be read on the thread that
// received, before that thread receives again.
thread_local int t_lastReceiveError = 0;

// Turns an errno value into the numbering that CheckReceiveError switches on. Codes without a case
// are shifted by 10000, so errno 9 becomes 10009.
int windowsSocketError(int err) {
  switch (err) {
    case 0:
      return 0;
    case EAGAIN:
      return 10060;  // the receive time-out passed
    case ENETDOWN:
      return 10050;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    case EPIPE:
      return 10054;
    case ENOTCONN:
      return 10057;
    default:
      return 10000 + err;
  }
}

// Every reply goes out with flags 0.
int sendBytes(Session& s, const char* data, int length, int) {
  if (length < 1) return 0;
  std::unique_lock<std::mutex> lock;
  // The lock is optional. When the session has one it is held for the whole send, so that replies
  // from threads sharing it cannot interleave on the connection.
  if (s.connection.SendLock) lock = std::unique_lock<std::mutex>(*s.connection.SendLock);
  const int result = SendReplyBytes(s.connection.SSLConnection, s.connection.Socket, data, length, s.connection.BytesSent);
  // ClientWatch::gone reads this to notice a failed send. An empty send returns earlier and leaves
  // the previous result in place.
  s.connection.LastSendResult = result;
  return result;
}

// The logs show the first bytes of what went out; text may be ResponseText itself.
void keepResponse(Session& s, const char* text, int length) {
  if (s.command.MaskReplyTag && length > 0) {
    const std::string sent(text, static_cast<size_t>(length));
    const size_t space = sent.find(' ');
    // Everything before the first space is replaced: "a1 OK done" is kept as "**** OK done", and
    // text without a space becomes just "****".
    const std::string masked = space == std::string::npos ? "****" : "****" + sent.substr(space);
    KeepReplyText(s.command.ResponseText, sizeof s.command.ResponseText, masked.data(), masked.size(), kKeptResponseBytes);
    return;
  }
  KeepReplyText(s.command.ResponseText, sizeof s.command.ResponseText, text, static_cast<size_t>(length > 0 ? length : 0),
                kKeptResponseBytes);
}

void clearSendBuffer(Session& s) {
  s.command.SendBufferLength = 0;
  s.command.SendBuffer[0] = '\0';
}

// Does no bounds check: SendResponse compares the total length with its limits first. Those tests
// are strict, which leaves an index below the limit for the terminator.
void appendToSendBuffer(Session& s, const char* text, int length) {
  std::memcpy(s.command.SendBuffer + s.command.SendBufferLength, text, static_cast<size_t>(length));
  s.command.SendBufferLength += length;
  s.command.SendBuffer[s.command.SendBufferLength] = '\0';
}

// After the per-send log lines the counters start again. With per-command
// logging the command's own lines still need them, so they stay.
void afterSendLogs(Session& s) {
  WriteCommandLogs(s);
  const IMAPSettings& settings = IMAPOptions();
  if (settings.ActivityLogMode == 0 || settings.W3CLogMode == 0) {
    s.connection.BytesReceived = 0;
    s.connection.BytesSent = 0;
  }
}

// What a receive hands the logs: the text itself unless it is a secret.
void noteReceived(Session& s, const char* data, int count) {
  // Concealed input leaves CommandArguments as it was, yet the log step below still runs.
  if (count > 0 && !s.connection.ConcealInput) {
    const int kept = count < kKeptResponseBytes ? count : kKeptResponseBytes;
    std::memcpy(s.command.CommandArguments, data, static_cast<size_t>(kept));
    s.command.CommandArguments[kept] = '\0';
  }
  if (!s.command.Unbuffered) afterSendLogs(s);
}

}  // namespace

// The reader is built anew on each call, so whatever it consumes has to show in the session's
// Pending and PendingLength.
LineReader PendingInput(Session& s) { return LineReader(s.connection.Pending, s.connection.PendingLength, kPendingInputSize); }

int SendResponse(Session& s, const char* text, int length, int flags, int flush) {
  if (!text) text = "";
  if (length < 0) length = static_cast<int>(std::strlen(text));
  int result = 0;
  if (s.command.Unbuffered) {
    // With Unbuffered set and nothing queued, the reply goes straight out and returns before the
    // log step, so the byte counters keep adding up.
    if (s.command.SendBufferLength <= 0) {
      result = sendBytes(s, text, length, flags);
      keepResponse(s, text, length);
      return result;
    }
    sendBytes(s, s.command.SendBuffer, s.command.SendBufferLength, flags);
    result = sendBytes(s, text, length, flags);
    keepResponse(s, s.command.SendBuffer, s.command.SendBufferLength);
  } else {
    bool full = false;
    if (!flush) {
      // With 8000 bytes queued, a text of 190 makes 8190 and is queued. One of 191 makes 8191, so
      // the queue and then the text are sent at once.
      if (length + s.command.SendBufferLength < kSendCoalesceLimit) {
        appendToSendBuffer(s, text, length);
        return 0;
      }
      full = true;
    }
    if (s.command.SendBufferLength <= 0) {
      result = sendBytes(s, text, length, flags);
      keepResponse(s, text, length);
    } else if (full || s.command.SendBufferLength + length >= kSendBufferSize) {
      // The two do not go out as one block, so the queue is sent first to keep the order of the
      // replies. Only the second result is returned, and the logs keep the start of the queue.
      sendBytes(s, s.command.SendBuffer, s.command.SendBufferLength, flags);
      result = sendBytes(s, text, length, flags);
      keepResponse(s, s.command.SendBuffer, s.command.SendBufferLength);
    } else {
      appendToSendBuffer(s, text, length);
      result = sendBytes(s, s.command.SendBuffer, s.command.SendBufferLength, flags);
      keepResponse(s, s.command.SendBuffer, s.command.SendBufferLength);
    }
  }
  afterSendLogs(s);
  clearSendBuffer(s);
  return result;
}

int FlushResponse(Session& s) {
  if (s.command.SendBufferLength > 0) {
    sendBytes(s, s.command.SendBuffer, s.command.SendBufferLength, 0);
    keepResponse(s, s.command.SendBuffer, s.command.SendBufferLength);
    afterSendLogs(s);
    clearSendBuffer(s);
  }
  return 1;
}

// Queued text is dropped here, not sent. Nothing is kept for the logs either, and BytesSent
// restarts at 0.
int SendRaw(Session& s, const char* data, int length, int flags) {
  std::unique_lock<std::mutex> lock;
  if (s.connection.SendLock) lock = std::unique_lock<std::mutex>(*s.connection.SendLock);
  const int result = length > 0 ? Session_Send(s.connection.SSLConnection, s.connection.Socket, data, length, flags) : 0;
  if (lock.owns_lock()) lock.unlock();
  s.connection.LastSendResult = result;
  s.connection.BytesSent = 0;
  clearSendBuffer(s);
  return result;
}

int SessionReceive(Session& s, char* buffer, int size) {
  // An orderly close returns 0 without setting errno. Clearing it first makes the stored code 0
  // instead of one left by an earlier call.
  errno = 0;
  const int n = Session_Recv(s.connection.SSLConnection, s.connection.Socket, buffer, size, 0);
  t_lastReceiveError = n > 0 ? 0 : windowsSocketError(errno);
  return n;
}

int ReceiveIntoPending(Session& s) {
  const int room = kPendingInputSize - s.connection.PendingLength;
  // A full Pending also gives 0, the same value as a close, so callers must consume input before
  // asking for more.
  if (room <= 0) return 0;
  const int n = SessionReceive(s, s.connection.Pending + s.connection.PendingLength, room);
  if (n > 0) {
    s.connection.PendingLength += n;
    s.connection.BytesReceived += n;
  }
  return n;
}

void ConsumePending(Session& s, int count) { PendingInput(s).consume(count); }

int ReceiveData(Session& s, char* buffer, int size, int flags) {
  if (size <= 0) return 0;
  int n = 0;
  // Waiting input and new input are never joined: with 30 bytes pending and a size of 100 the call
  // returns 30 without touching the connection. Callers needing an exact count must loop.
  if (s.connection.PendingLength > 0) {
    n = s.connection.PendingLength < size ? s.connection.PendingLength : size;
    std::memcpy(buffer, s.connection.Pending, static_cast<size_t>(n));
    ConsumePending(s, n);
  } else {
    (void)flags;
    n = SessionReceive(s, buffer, size);
    // Bytes taken from Pending are not counted above because ReceiveIntoPending counted them on
    // arrival.
    if (n > 0) s.connection.BytesReceived += n;
  }
  noteReceived(s, buffer, n);
  return n;
}

int ReceiveLine(Session& s, char* buffer, int size) {
  if (size <= 0) return 0;
  buffer[0] = '\0';
  const int limit = size - 1;
  int result = 0;
  bool ended = false;
  for (;;) {
    int take = PendingInput(s).lineToLineFeed();
    const bool lineEnded = take > 0;
    // Without a line end: a full buffer, or a connection that ended inside
    // the line, hands over what came.
    if (!lineEnded && (ended || s.connection.PendingLength >= limit || s.connection.PendingLength >= kPendingInputSize)) take = s.connection.PendingLength;
    // A longer line is handed over in pieces. With size 10, "abcdefghijk" and its LF give
    // "abcdefghi" first, and the next call gives "jk" with the LF.
    if (take > limit) take = limit;
    if (take > 0) {
      std::memcpy(buffer, s.connection.Pending, static_cast<size_t>(take));
      buffer[take] = '\0';
      ConsumePending(s, take);
      result = take;
      break;
    }
    if (ended) break;
    const int n = ReceiveIntoPending(s);
    if (n <= 0) {
      // The loop runs once more after a failed receive, so an unfinished line still pending is
      // returned in place of the error. With nothing pending, the receive's own result is
      // returned.
      ended = true;
      result = n;
    }
  }
  noteReceived(s, buffer, result);
  return result;
}

int CheckReceiveError(Session& s, int result) {
  if (result != 0 && result != SOCKET_ERROR) return 0;
  const int code = t_lastReceiveError;
  // Codes without a text of their own, such as 10060, only end the log line. The number still
  // appears as Status.
  const char* reason = "\n";
  switch (code) {
    case 10035:
      reason = "Would block.\r\n";
      break;
    case 10050:
      reason = "The network is down.\r\n";
      break;
    case 10053:
      reason = "The remote host has aborted the connection.\r\n";
      break;
    case 10054:
      reason = "The remote host reset the connection.\r\n";
      break;
    default:
      break;
  }
  WriteDebugLogFormat("Socket=[%d] Command=[%s] Host=[%s] Status=[%d].%s", s.connection.Socket, s.command.CommandName,
                      s.connection.ClientAddress.c_str(), code, reason);
  return 1;
}

int LastReceiveErrorCode() { return t_lastReceiveError; }

bool ClientWatch::gone() {
  // The answer is latched, because a later send could overwrite LastSendResult, and the debug line
  // is written only once.
  if (gone_) return true;
  constexpr int64_t kLookEveryNs = 10 * 1000 * 1000;
  bool left = session_->connection.LastSendResult < 0;
  if (!left) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    // The failed-send test above is made on every ask, while the socket is looked at no more than
    // once per 10 ms. After a look at 5.000 s, an ask at 5.004 s returns false at once.
    if (nowNs < nextLookNs_) return false;
    nextLookNs_ = nowNs + kLookEveryNs;
    // Unread input counts as a client still present, so commands sent just before a close are not
    // cut off, and the socket is not probed.
    left = session_->connection.PendingLength == 0 &&
           SessionPeerGone(session_->connection.Socket, session_->connection.SSLConnection != nullptr);
  }
  if (left) {
    gone_ = true;
    WriteDebugLogFormat("Socket=[%d] Command=[%s] Host=[%s] The client has gone: the command ends.\n",
                        session_->connection.Socket, session_->command.CommandName, session_->connection.ClientAddress.c_str());
  }
  return gone_;
}

}  // namespace zv::imap
