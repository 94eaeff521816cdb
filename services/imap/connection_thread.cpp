// One thread per IMAP connection, from accept to close; a thread whose
// connection closed may serve the next one.
#include "services/imap/connection_thread.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include <sys/socket.h>
#include <sys/time.h>

#include "common/buffers.h"
#include "common/clock.h"
#include "platform/freed_memory.h"
#include "tls/tls_layer.h"
#include "services/framework/login_brakes.h"
#include "services/framework/session_host.h"
#include "services/framework/session_io.h"
#include "services/framework/session_socket.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/fetch_session.h"
#include "services/imap/imap_listener.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/kept_data.h"
#include "services/imap/response_io.h"
#include "services/imap/selected_folder.h"
#include "services/imap/session_context.h"
#include "services/imap/session_notifications.h"
#include "services/imap/session_view.h"
#include "services/imap/connection_counters.h"

using namespace zv::tls;

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr int kLineLimit = 8191;
constexpr int kQuietMilliseconds = 1000;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kConnectionStackSize = 8u << 20;
#else
constexpr size_t kConnectionStackSize = 1u << 20;
#endif

const char kOverflowText[] =
    "********************** Message buffer was exceeded (Message does not comply with IMAP standards). Terminating "
    "Session\r\n";
const char kTooLongText[] = "BAD This command is too long and cannot be processed.\r\n";
const char kTooManyErrorsText[] = "* BYE Too many failed commands; closing the connection.\r\n";

// What holds a session to its bounds: its place among the unauthenticated
// connections until it logs in, and its count of failed commands.
struct SessionBrakes {
  PreLoginTicket* ticket = nullptr;
  uint32_t maximumErrors = 0;  // 0: no bound
  uint32_t errors = 0;
};

// Ends the sending side and reads away what the client had already sent, so
// that closing does not reset the connection and lose the last answers.
void closeGently(int socket) {
  ::shutdown(socket, SHUT_WR);
  timeval wait{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char discard[4096];
  size_t total = 0;
  for (ssize_t got; total < (1u << 20) && (got = ::recv(socket, discard, sizeof discard, 0)) > 0;)
    total += static_cast<size_t>(got);
}

// The command just answered was answered NO or BAD.
bool commandFailed(const Session& session) {
  const size_t tag = std::strlen(session.command.Tag);
  if (tag == 0 || std::strncmp(session.command.ResponseText, session.command.Tag, tag) != 0) return false;
  const char* after = session.command.ResponseText + tag;
  return std::strncmp(after, " NO ", 4) == 0 || std::strncmp(after, " BAD ", 5) == 0;
}

void applyReceiveTimeout(Session& session, uint32_t seconds) {
  if (session.connection.ReceiveTimeoutSeconds == static_cast<int32_t>(seconds)) return;
  const uint64_t milliseconds = static_cast<uint64_t>(seconds) * 1000;
  SetSessionReceiveTimeout(session.connection.Socket, milliseconds);
  // A client that stops reading must not hold the thread in a send either.
  SetSessionSendTimeout(session.connection.Socket, milliseconds);
  session.connection.ReceiveTimeoutSeconds = static_cast<int32_t>(seconds);
}

void fillLocalAddress(Session& session) {
  int port = 0;
  char address[kLocalAddressWidth] = "";
  if (SessionLocalAddress(session.connection.Socket, address, sizeof address, &port)) session.connection.LocalPort = port;
  session.connection.LocalAddress = address;
}

// The log lines of a session that ends on a protocol violation.
void sendFinalText(Session& session, const char* text) {
  const int sent = Session_Send(session.connection.SSLConnection, session.connection.Socket, text, static_cast<int>(std::strlen(text)), 0);
  if (sent > 0) session.connection.BytesSent += sent;
  SafeStrCopy(session.command.ResponseText, text, sizeof session.command.ResponseText);
  TrimLogTexts(session);
  WriteActivityLine(session);
  session.connection.BytesSent = 0;
  session.connection.BytesReceived = 0;
}

// Hands every complete line in Pending to the dispatcher. False when the
// session must end.
bool handlePendingLines(Session& session, char* lineBuffer, uint32_t commandTimeout, SessionBrakes& brakes) {
  for (;;) {
    if (!session.connection.SessionActive) return false;
    LineReader pending = PendingInput(session);
    const int lineLength = pending.completeLine();
    if (lineLength == 0) return true;
    if (lineLength > kLineLimit) {
      sendFinalText(session, kTooLongText);
      return false;
    }
    std::memcpy(lineBuffer, pending.data(), static_cast<size_t>(lineLength));
    lineBuffer[lineLength] = '\0';
    pending.consume(lineLength);
    // A NUL would cut the line short and leave the rest to be read as
    // something else (a password).
    if (std::memchr(lineBuffer, '\0', static_cast<size_t>(lineLength))) {
      RefuseLineWithNul(session, lineBuffer, lineLength);
      lineBuffer[0] = '\0';
    } else if (DispatchCommand(session, lineBuffer) == -1) {
      return false;
    }
    if (brakes.ticket && session.login.AuthState == AUTH_STATE_AUTHENTICATED) {
      brakes.ticket->loggedIn();
      ForgetFailedLogins(session.login.Credentials.Mailbox);
      brakes.ticket = nullptr;
    }
    if (brakes.maximumErrors != 0 && commandFailed(session) && ++brakes.errors >= brakes.maximumErrors) {
      sendFinalText(session, kTooManyErrorsText);
      closeGently(session.connection.Socket);
      return false;
    }
    // Text the handler handed back is the next input.
    PendingInput(session).putBack(lineBuffer, static_cast<int>(std::strlen(lineBuffer)));
    lineBuffer[0] = '\0';
    session.connection.BytesReceived = 0;
    session.connection.BytesSent = 0;
    session.command.SendBufferLength = 0;
    session.command.SendBuffer[0] = '\0';
    applyReceiveTimeout(session, session.login.AuthState == AUTH_STATE_AUTHENTICATED
                                     ? AuthenticatedReceiveTimeout(commandTimeout)
                                     : commandTimeout);
  }
}

// The command time-out is read once per session, not at every line.
void lineLoop(Session& session, uint32_t commandTimeout, SessionBrakes& brakes) {
  char* receiveBuffer = session.connection.Received;
  while (handlePendingLines(session, session.connection.Line, commandTimeout, brakes)) {
    // A session whose client is quiet for a moment keeps none of what its
    // commands used on this thread: thousands of idle sessions would hold it.
    if (Session_WaitInput(session.connection.SSLConnection, session.connection.Socket, kQuietMilliseconds) == 0)
      zv::memory::ReturnThreadMemory();
    const int n = SessionReceive(session, receiveBuffer, kReceiveSize);
    if (CheckReceiveError(session, n)) return;
    session.connection.BytesReceived += n;
    if (!PendingInput(session).add(receiveBuffer, n)) {
      sendFinalText(session, kOverflowText);
      return;
    }
  }
}

}  // namespace

SessionRegistry& IMAPSessions() {
  static SessionRegistry* sessions = new SessionRegistry;  // outlives threads still ending at exit
  return *sessions;
}

namespace {

// Before the handshake: before login an idle client holds its thread for
// the command time-out only, a handshake included.
void prepare(::SessionConnection& connection) {
  const uint64_t milliseconds = static_cast<uint64_t>(GetCommandTimeout()) * 1000;
  SetSessionReceiveTimeout(connection.socket(), milliseconds);
  SetSessionSendTimeout(connection.socket(), milliseconds);
}

void converse(::SessionConnection& connection) {
  SessionRecord record = NewSessionRecord();
  if (!record) return;
  Session& session = *record;
  session.connection.Socket = connection.socket();
  SetBounded(session.connection.ClientAddress, connection.client().ClientAddress, kAddressWidth);
  fillLocalAddress(session);
  SetBounded(session.connection.AgentName, "IMAP-IN", kAddressWidth);
  char computerName[kComputerNameWidth] = "";
  GetLocalComputerName(computerName);
  session.connection.ComputerName = computerName;
  session.connection.SessionActive = 1;
  session.connection.StartTime = static_cast<int32_t>(std::time(nullptr));
  SetBounded(session.connection.ServiceTag, "IMAP", kServiceTagWidth);
  const uint32_t commandTimeout = GetCommandTimeout();
  applyReceiveTimeout(session, commandTimeout);
  if (connection.credentials()) {
    SetBounded(session.connection.ServiceTag, "IMAP-SSL", kServiceTagWidth);
    session.connection.SSLCredentials = connection.credentials();
    session.connection.SSLConnection = connection.tls();
  }

  std::mutex sendLock;
  session.connection.SendLock = &sendLock;
  CreateSessionView(session);

  SendGreeting(session);
  TrimLogTexts(session);
  WriteActivityLine(session);
  session.connection.BytesSent = 0;
  session.connection.BytesReceived = 0;

  {
    const CountedConnection served(ConnectionCounter::Total);
    SessionBrakes brakes{connection.preLogin(), GetMaximumConversationErrors()};
    lineLoop(session, commandTimeout, brakes);
  }
  ReleaseFetchState(session);
  // However the session ended (LOGOUT, a lost connection, a violation), its
  // line leaves the activity registry.
  UnregisterSelectedFolder(session);
  EndSessionNotifications(session);
  DropSessionView(session);
  session.connection.SendLock = nullptr;

  const int socket = session.connection.Socket;
  session.connection.SSLConnection = nullptr;
  connection.close();
  WriteDebugLogFormat("(Debug) [%d] end of conversation\n", socket);
  record.reset();
  // The last session gone: what the sessions freed goes back to the system
  // (the allocator keeps it otherwise) once no other session came and went
  // for a moment.
  // After a longer while, what the process kept for the next sessions goes
  // too.
  if (ConnectionCount(ConnectionCounter::Total) == 0) {
    zv::memory::ReturnFreedMemorySoon();
    zv::imap::ReleaseKeptDataWhenIdle();
  }
}

SessionHost& imapSessionHost() {
  static SessionHost* host = [] {
    SessionHostOptions options;
    options.Listener = IMAPListener;
    options.Sessions = IMAPSessions;
    options.Prepare = prepare;
    options.Converse = converse;
    options.StackSize = kConnectionStackSize;
    return new SessionHost(std::move(options));  // outlives its threads
  }();
  return *host;
}

}  // namespace

bool StartConnectionThread(AcceptedClient* connection) { return imapSessionHost().start(connection); }

void InboundConversationProcedure(AcceptedClient* connection) { imapSessionHost().host(connection); }

}  // namespace zv::imap
