// The POP3 command table and dispatcher, and what the command handlers
// share: the reply buffer and its log entries, message numbers, the
// mailbox's opening after a good login, and sending multi-line replies.
//
// A line is matched on its first four characters without regard to case
// ("TOP " with its blank); a handler takes its argument from the sixth
// character on. Handler results: 1 an error reply is in the buffer, 2 a
// positive reply is in the buffer, 6 the handler sent everything itself, 7
// send the buffer and close.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/framework/reply_record.h"

namespace zv::pop {

struct POP3Session;

constexpr int POP3_REPLY_ERROR = 1;
constexpr int POP3_REPLY_OK = 2;
constexpr int POP3_REPLY_SENT = 6;
constexpr int POP3_REPLY_CLOSE = 7;

// The reply buffer a handler writes into.
constexpr size_t kReplyBufferSize = 8192;
constexpr int kLongestCommandLine = 1024;

using POP3Handler = int (*)(POP3Session* session, const char* line, int length, char* reply);

// The states of a row's state mask (bit n: session state n).
constexpr unsigned kPOP3AuthorizationState = 1u << 1;  // POP3_AUTHORIZATION
constexpr unsigned kPOP3UserGivenState = 1u << 2;      // POP3_USER_GIVEN
constexpr unsigned kPOP3TransactionState = 1u << 3;    // POP3_TRANSACTION
constexpr unsigned kPOP3AnyState = ~0u;

// What the logs show of a command's arguments after its name. A client that
// lost its place may send a password on any line, so only what the command
// itself reads as a number, a name or a mechanism is shown; "*" stands for
// the rest.
enum class LoggedArguments {
  None,                 // "NOOP", or "NOOP *" when something follows
  Numbers,              // message numbers and counts, then "*" from the first other word
  Name,                 // a user name; of exactly two words the second may be a password
  NameThenSecret,       // a user name, then "*" for the digest
  MechanismThenSecret,  // a mechanism, then "*" for an initial response
  Secret,               // "*" for anything
};

struct POP3Command {
  const char* Verb;
  POP3Handler Handler;
  const char* Name;  // the command's name in the logs
  // The states the command may run in: in any other the dispatcher answers
  // "-ERR Invalid state" and the handler never runs. APOP and AUTH judge
  // the state themselves, after what they answer first.
  unsigned States;
  LoggedArguments Shown = LoggedArguments::None;
};

// Whether the session's state is in the row's state mask.
bool POP3CommandAllowed(const POP3Command& command, int32_t state);

// The table index, or -1.
int FindPOP3Command(const char* text, int length);
// What the logs may show of a client's line (without its CRLF): the
// command's name and the arguments its row lets them show; "*" for a line
// that is no command, which may be a password sent out of turn.
std::string LoggableCommandLine(std::string_view line);
// A user name as the logs may show it before it logged in: of a name of
// exactly two words the second may be a password ("USER name password").
std::string LoggableUserName(std::string_view name);
// The session's user name: whole once logged in.
std::string LoggableUserName(const POP3Session* session);
// The line with its CRLF.
int DispatchPOP3Command(POP3Session* session, const char* line, int length, char* reply);

// The common first step: CommandName := verb, BytesSent := 0.
void BeginCommand(POP3Session* session, const char* verb);
// Puts text into the reply buffer and its first line into ResponseText,
// writes the log entries and returns result.
int Reply(POP3Session* session, char* reply, std::string_view text, int result);
// The W3C line, then the activity entry.
void WriteLogEntries(POP3Session* session);
// ResponseText := text (cut to the field).
void SetResponseText(POP3Session* session, std::string_view text);
// Where the session keeps its reply for the logs, and its log lines.
zv::svc::ReplyRecord ReplyRecordOf(POP3Session* session);
// Sends with Session_Send and adds the count to BytesSent; false on failure.
bool SendToClient(POP3Session* session, std::string_view data);

// The integer after the fifth character (blanks skipped; none is 0),
// clamped to the long range.
long MessageNumberArgument(const char* line);

// Locks (unless concurrent access is on) and lists the mailbox after a good
// login; the session is then in TRANSACTION. On failure the session is back
// in AUTHORIZATION and the error reply to give is returned (null on success).
// logFailures adds the APOP debug lines.
const char* OpenMailbox(POP3Session* session, bool logFailures);

}  // namespace zv::pop
