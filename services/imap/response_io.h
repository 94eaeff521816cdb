// The session's I/O paths: the coalescing reply path of every handler
// (SendResponse queues untagged lines in SendBuffer and sends them with the
// flushed tagged line, at most 8191 bytes per send), the raw send, and the
// receives that handlers use for literals and continuation answers. Every
// receive takes what already waits in the session's Pending input first.
#pragma once

#include "services/framework/line_reader.h"

namespace zv::imap {

struct Session;

// The session's pending input through the framework's line reader.
zv::svc::LineReader PendingInput(Session& session);

constexpr int kSendCoalesceLimit = 8191;

// Returns the result of the last send, 0 when the text was only queued.
int SendResponse(Session& session, const char* text, int length, int flags, int flush);
// Sends what waits in SendBuffer. Always 1.
int FlushResponse(Session& session);
// Sends at once, past SendBuffer (call FlushResponse first when text may wait).
int SendRaw(Session& session, const char* data, int length, int flags);

// Bytes received, 0 at close, SOCKET_ERROR on error.
int ReceiveData(Session& session, char* buffer, int size, int flags);
// One line up to and including its LF (or size - 1 bytes); what follows the
// LF stays pending. Terminates the buffer. Same results as ReceiveData.
int ReceiveLine(Session& session, char* buffer, int size);
// One receive from the connection, nothing else (the line loop's own).
int SessionReceive(Session& session, char* buffer, int size);
// Receives more input into Pending; the count, 0 at close, SOCKET_ERROR.
int ReceiveIntoPending(Session& session);
// Takes count bytes from the front of Pending.
void ConsumePending(Session& session, int count);

// 1 when the result says the connection is gone (0 or SOCKET_ERROR), after a
// debug line naming the socket, command, host and error.
int CheckReceiveError(Session& session, int result);

// The Windows socket error code of the last failed receive of this thread.
int LastReceiveErrorCode();

// Asked by a command that runs long (LIST over many folders, SEARCH) between
// its steps: true once the client is gone (a send failed, or the connection
// ended with no command of it left unread), after a debug line; the command
// then stops without a reply. The connection is looked at on the first ask
// and then every few milliseconds.
class ClientWatch {
 public:
  explicit ClientWatch(Session& session) : session_(&session) {}
  bool gone();

 private:
  Session* session_;
  int64_t nextLookNs_ = 0;
  bool gone_ = false;
};

}  // namespace zv::imap
