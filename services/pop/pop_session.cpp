// The POP3 session thread: greeting, command lines, replies and the end.
#include "services/pop/pop_session.h"

#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "common/buffers.h"
#include "common/clock.h"
#include "common/registry_access.h"
#include "common/settings/tables/binding.h"
#include "platform/freed_memory.h"
#include "services/runtime/connection_table.h"
#include "services/runtime/framework_output.h"
#include "services/framework/login_brakes.h"
#include "services/framework/session_host.h"
#include "services/framework/session_io.h"
#include "services/framework/session_socket.h"
#include "services/pop/activity_log.h"
#include "services/pop/mailbox_lock.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_dispatcher.h"
#include "services/pop/pop_login.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_listener.h"
#include "services/pop/pop_settings.h"

using namespace zv::pop;
using namespace zv::tls;

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Carries a POP3 connection from the accepted client to the final cleanup. StartPOP3Session hands
// the client to the session host, which is given prepare for the time before the handshake and
// converse for the session itself. Converse fills the session, checks access, registers the
// connection, greets, runs commandLoop and then undoes these steps. CommandLoop cuts the received
// bytes into lines, dispatches each and sends its reply, while ReceiveExchangeLine lets a command
// read further lines from the same input buffer.
std::atomic<int> g_apopSwitch{0};

void setReceiveTimeout(int socket, uint32_t milliseconds, bool logFailure) {
  if (!SetSessionReceiveTimeout(socket, milliseconds) && logFailure)
    POP3Context().service.debugFormat("(sso) socket [%d] error. Return Value: (%d)\n", socket, errno);
}

void readLocalAddress(POP3Session* session) {
  SessionLocalAddress(session->Socket, session->LocalAddress, sizeof session->LocalAddress, &session->ServerPort);
}

void bindToPostoffice(POP3Session* session) {
  // Nothing is bound when binding is off or the local address is unknown, since that address is
  // the key of the lookup below.
  if (session->Service->settings.AccountBindingMode == 0 || !session->LocalAddress[0]) return;
  namespace binding = zv::settings::binding;
  const uint32_t status = zv::settings::readNumber(binding::AccountStatus, session->LocalAddress);
  const std::string account = zv::settings::readText(binding::Account, session->LocalAddress);
  // Only status 1 together with an account name binds; otherwise Postoffice stays as it was.
  if (status != 1 || account.empty()) return;
  SafeStrCopy(session->Postoffice, account.c_str(), sizeof session->Postoffice);
  POP3Context().service.debugFormat("Binding inbound connection to postoffice %s\n", session->Postoffice);
}

std::string greeting(const POP3Session* session) {
  const uint32_t apop = GetAPOPEnabled();
  // One switch for the whole process: APOPSwitch() returns the setting as the latest greeting of
  // any session saw it.
  g_apopSwitch.store(apop != 0 ? 1 : 0);
  std::string text;
  // Only the value 2 selects the configured message; any other gives the fixed text. In both forms
  // the APOP stamp comes last, after a space, because a client needs it to compute its digest.
  if (GetScrambleWelcomeEnabled() == 2) {
    char message[1024] = "";
    GetWelcomeMessage(message, sizeof message);
    text = std::string("+OK ") + message;
    if (apop) text += std::string(" ") + session->APOPTimestamp;
  } else {
    text = "+OK Welcome to Zelvane POP3 Server";
    if (apop) text += std::string(" ") + session->APOPTimestamp;
  }
  return text + "\r\n";
}

// Two sizes only: a send buffer of 512 gives chunks of 1024, one of 16384 gives 8192.
uint32_t sendChunkSize(int socket) { return SessionSendBufferSize(socket) < 1024 ? 1024 : 8192; }

bool isLoginCommand(const char* name) {
  return strcasecmp(name, "PASS") == 0 || strcasecmp(name, "APOP") == 0 || strcasecmp(name, "AUTH") == 0;
}

void commandLoop(POP3Session* session, PreLoginTicket* ticket) {
  POP3Input& input = *session->Input;
  char buffer[kReceiveSize];
  char reply[kReplyBufferSize];
  for (;;) {
    const int received = Session_Recv(session, session->Socket, buffer, kReceiveSize, 0);
    if (received == 0) {
      POP3Context().service.debugFormat("(recv) socket [%d] Host %s disconnected.\n", session->Socket, session->ClientAddress);
      return;
    }
    if (received < 0) {
      if (!session->CommandName[0])
        POP3Context().service.debugFormat(
            "(recv) socket [%d] disconnection from host %s before any command received. Error: (%d)\n",
            session->Socket, session->ClientAddress, errno);
      else
        POP3Context().service.debugFormat(
            "(recv) socket [%d] error during [%s] command from host %s. Socket was disconnected - Error: (%d)\n",
            session->Socket, session->CommandName, session->ClientAddress, errno);
      return;
    }
    session->BytesReceived += received;
    // The reader works on the session's input, so an incomplete line left by one receive is still
    // there when the next pass adds to it.
    LineReader pending = input.reader();
    if (!pending.add(buffer, received)) {
      static const char kOverflow[] = "-ERR Command buffer was exceeded. Terminating Session\r\n";
      // The size less one leaves the terminating null character out of what is sent.
      const int sent = Session_Send(session, session->Socket, kOverflow, sizeof kOverflow - 1, 0);
      if (sent > 0) session->BytesSent += sent;
      return;
    }
    bool sendFailed = false;
    // One receive can bring several commands: "STAT" and "LIST" with their line ends give two
    // passes here, and a partial third line waits for the next receive.
    for (int end; (end = pending.completeLine()) > 0;) {
      std::string line(pending.data(), static_cast<size_t>(end));
      // Consumed before the dispatch, so that a command which reads on through ReceiveExchangeLine
      // starts after its own line. The copy in line stays valid meanwhile.
      pending.consume(end);
      // A handler that writes nothing then leaves a reply of length 0 rather than the previous
      // command's text.
      reply[0] = '\0';
      const int result = DispatchPOP3Command(session, line.c_str(), static_cast<int>(line.size()), reply);
      std::fill(line.begin(), line.end(), '\0');
      const bool loggedIn = session->State == POP3_TRANSACTION || session->State == POP3_UPDATE;
      // Clearing the ticket makes this run once, at the first command that leaves the session
      // logged in.
      if (ticket && loggedIn) {
        ticket->loggedIn();
        ForgetFailedLogins(session->UserName);
        ticket = nullptr;
      }
      // A failed login is answered only after its wait.
      if (!loggedIn && result != POP3_REPLY_SENT && isLoginCommand(session->CommandName) &&
          std::strncmp(reply, "-ERR", 4) == 0)
        WaitAfterFailedLogin(session->ClientAddress, session->AuthUser[0] ? session->AuthUser : session->UserName,
                             session->Service->service.failedLoginDelays());
      // The handler has sent its own answer, so neither the send nor the reset of the byte
      // counters below applies.
      if (result == POP3_REPLY_SENT) continue;
      const int length = static_cast<int>(std::strlen(reply));
      const int sent = Session_Send(session, session->Socket, reply, length, 0);
      // Checked after the send, so the client still gets the last reply; whether that send worked
      // no longer matters.
      if (result == POP3_REPLY_CLOSE) return;
      // A result of 0 is a failure only if there was something to send. The complete lines already
      // received are still dispatched, and the session ends after them.
      if (sent < 0 || (length > 0 && sent == 0)) {
        POP3Context().service.debugFormat("(send) could not send response to client (%d)\n", errno);
        sendFailed = true;
      } else {
        // The counters cover one exchange, not the session, so they start again after each reply
        // sent here.
        session->BytesSent = 0;
        session->BytesReceived = 0;
      }
    }
    if (sendFailed) return;
  }
}

}  // namespace

int APOPSwitch() { return g_apopSwitch.load(); }

SessionRegistry& POP3Sessions() {
  static SessionRegistry* sessions = new SessionRegistry;  // outlives threads still ending at exit
  return *sessions;
}

std::string MakeChallengeText(size_t hostLength) {
  // The extra zero byte ends the string even if gethostname cuts a long name and leaves no
  // terminator. On failure the host part is empty.
  std::string host(hostLength + 1, '\0');
  if (::gethostname(host.data(), hostLength) != 0) host[0] = '\0';
  host.resize(std::strlen(host.c_str()));
  unsigned long long digits = 0;
  if (::getrandom(&digits, sizeof digits, 0) != static_cast<ssize_t>(sizeof digits)) {
    // The kernel's source never fails for this size once it is seeded; a
    // clock value is still better than a constant.
    digits = static_cast<unsigned long long>(ProcessClockMilliseconds());
  }
  char text[1200];
  // With process 1234, number 98765 and host "mail" the text is "<1234.98765@mail>".
  std::snprintf(text, sizeof text, "<%d.%llu@%s>", static_cast<int>(::getpid()), digits, host.c_str());
  return text;
}

// Gives true with a line, or with whatever is buffered when the buffer is full or the connection
// ends, so a caller can get text that had no line end. It gives false only if there is no input or
// the connection ends with nothing buffered.
bool ReceiveExchangeLine(POP3Session* session, std::string& line) {
  line.clear();
  POP3Input* input = session->Input;
  if (!input) return false;
  LineReader pending = input->reader();
  char buffer[kReceiveSize];
  for (;;) {
    // Looked at before the socket is read, since the client may have sent this line together with
    // its command.
    if (pending.takeLine(line)) return true;
    if (pending.length() >= kReceiveSize) {
      line = pending.takeAll();
      return true;
    }
    // Asks only for the room left: with 100 bytes pending it reads at most kReceiveSize less 100,
    // so the total never passes that size.
    const int received = Session_Recv(session, session->Socket, buffer, kReceiveSize - pending.length(), 0);
    if (received <= 0) {
      if (pending.length() == 0) return false;
      line = pending.takeAll();
      return true;
    }
    session->BytesReceived += received;
    pending.add(buffer, received);
  }
}

namespace {

// A client that never finishes its handshake must not hold the thread.
void prepare(SessionConnection& connection) {
  if (connection.credentials()) setReceiveTimeout(connection.socket(), GetClientTimeout() * 1000, false);
}

void converse(SessionConnection& connection) {
  auto session = std::make_unique<POP3Session>();
  POP3Input input;
  // The input lives on this stack frame, so the pointer is good only while converse runs;
  // commandLoop and the commands it dispatches stay within that time.
  session->Input = &input;

  const uint32_t timeoutMs = GetClientTimeout() * 1000;
  session->Socket = connection.socket();
  SafeStrCopy(session->APOPTimestamp, MakeChallengeText(80).c_str(), sizeof session->APOPTimestamp);
  session->State = POP3_AUTHORIZATION;
  session->TimeTaken = 0;
  session->LastLogClock = ProcessClockMilliseconds();
  SafeStrCopy(session->AgentName, "POPS", sizeof session->AgentName);
  SafeStrCopy(session->ClientAddress, connection.client().ClientAddress, sizeof session->ClientAddress);
  char computer[256] = "";
  GetLocalComputerName(computer);
  SafeStrCopy(session->ComputerName, computer, sizeof session->ComputerName);
  session->ServerPort = connection.client().ServerPort;
  readLocalAddress(session.get());
  if (connection.credentials()) {
    session->SSLCredentials = connection.credentials();
    session->SSLConnection = connection.tls();
  }

  session->StartTime = static_cast<uint32_t>(GetUnixTime());
  SafeStrCopy(session->UserName, "Unknown", sizeof session->UserName);
  // Comes before the table entry and the greeting, so a refused client needs no removal from the
  // table on the early return.
  if (!CheckPOPAccess(session->ClientAddress, "CONNECT")) {
    POP3Context().service.debugFormat("IP address %s denied access\n", session->ClientAddress);
    static const char kDenied[] = "-ERR Your IP address is denied access\r\n";
    Session_Send(session.get(), session->Socket, kDenied, sizeof kDenied - 1, 0);
    session->SSLConnection = nullptr;
    return;
  }

  ConnectionEntry entry;
  entry.Socket = session->Socket;
  entry.EntryClientAddress = session->ClientAddress;
  entry.EntryCommand = session->CommandName;
  entry.EntryPostoffice = session->Postoffice;
  entry.EntryUser = session->AuthUser;
  entry.EntryStartTime = static_cast<int32_t>(session->StartTime);
  session->ConnectionEntryPtr = &entry;
  // The table is given the address of a local variable, so the entry has to be removed before this
  // function returns.
  ConnectionTable_Add(&InboundConnectionTable(), &entry);

  bindToPostoffice(session.get());
  setReceiveTimeout(session->Socket, timeoutMs, true);

  const std::string hello = greeting(session.get());
  const int sent = Session_Send(session.get(), session->Socket, hello.data(), static_cast<int>(hello.size()), 0);
  // A failed greeting does not end the session here; the first receive in commandLoop finds out
  // whether the connection is gone.
  if (sent <= 0) {
    ConsolePrint("error in send\n");
  } else {
    session->BytesSent = sent;
    // The greeting ends in a carriage return and line feed, which are cut off so that the logs get
    // it as a single line.
    SafeStrCopy(session->CommandLine, hello.substr(0, hello.size() - 2).c_str(), sizeof session->CommandLine);
    WriteW3CLine(session.get());
    LogActivity(session.get());
  }
  session->SendChunkSize = sendChunkSize(session->Socket);

  commandLoop(session.get(), connection.preLogin());

  // Removal goes by socket number and therefore precedes the close: once closed, the number may
  // belong to a new connection.
  ConnectionTable_Remove(&InboundConnectionTable(), session->Socket);
  session->ConnectionEntryPtr = nullptr;
  // The TLS connection belongs to the SessionConnection; the session drops its pointer before the
  // close below.
  session->SSLConnection = nullptr;
  connection.close();
  if (session->Listing) {
    FreeListing(session->Listing);
    session->Listing = nullptr;
    if (session->LockHeld == 1) UnlockMailbox(session->LockHandle);
    session->LockHandle = nullptr;
  }
  // Unlike a plain memset just before the memory is freed, this call is not optimized away.
  explicit_bzero(session->Password, sizeof session->Password);
  // What the sessions freed goes back to the system once none came or went
  // for a moment (the allocator's arenas keep it otherwise).
  zv::memory::ReturnFreedMemorySoon();
}

SessionHost& popSessionHost() {
  static SessionHost* host = [] {
    SessionHostOptions options;
    options.Listener = POP3Listener;
    options.Sessions = POP3Sessions;
    options.Prepare = prepare;
    options.Converse = converse;
    return new SessionHost(std::move(options));  // outlives its threads
  }();
  return *host;
}

}  // namespace

bool StartPOP3Session(AcceptedClient* connection) { return popSessionHost().start(connection); }

void POP3SessionThread(AcceptedClient* handed) { popSessionHost().host(handed); }

}  // namespace zv::pop
