// The command dispatcher: splits the tag off a command line, finds the
// command by a fixed order of case-insensitive prefix tests, records its
// canonical name, refuses it when the session's state is not in its row's
// state mask or when it needs a selected folder the session lacks, tells the
// handler whether expunges may be announced, runs the handler on the
// connection thread and hands the command to the logs. Also the greeting.
#pragma once

#include <cstdint>
#include <string>

namespace zv::imap {

struct Session;

constexpr int AUTH_STATE_NOT_AUTHENTICATED = 0;
constexpr int AUTH_STATE_AUTHENTICATED = 1;

// The states of a command-table row's state mask.
constexpr unsigned kNotAuthenticatedState = 1u << AUTH_STATE_NOT_AUTHENTICATED;
constexpr unsigned kAuthenticatedState = 1u << AUTH_STATE_AUTHENTICATED;
constexpr unsigned kAnyState = kNotAuthenticatedState | kAuthenticatedState;

// What a command-table row needs selected before its handler runs.
enum class SelectionNeed : uint8_t {
  None,
  Folder,    // a selected folder
  Writable,  // a folder selected read-write (not by EXAMINE)
};

// line: one command line with its CRLF, at most 8191 characters, in the
// connection thread's line buffer. -1 tells the connection thread to end the
// session; text the handler left in the buffer is further input.
int DispatchCommand(Session& session, char* line);
// Always 1.
int SendGreeting(Session& session);
// 1 when the state mask of the row named CommandName holds the session's
// state, else 0. In the authenticated state a row without it may still be
// allowed by "<IMAP key>\Commands\<name>" (read at every check). LOGIN and
// AUTHENTICATE ask it themselves once their secrets are out of the logs'
// reach; the dispatcher applies it for every other row.
int IsCommandAllowed(Session& session);
// The state mask of the row named name; 0 when there is none.
unsigned CommandStates(const char* name);
// Sends "%s BAD UNKNOWN Command" with the tag. Returns 1.
int ReplyUnknownCommand(Session& session);
// The reply of a handler whose command the state rule refused. Returns 0.
int ReplyNotAllowedInState(Session& session);

// A command line, or the command text after its tag, as the logs may show
// it: what follows LOGIN, and what follows the mechanism of AUTHENTICATE,
// replaced by a mask.
std::string LoggableCommandLine(const char* line);
std::string LoggableCommandText(const std::string& text);

// Before login, a line that is not a known command as the logs may show it:
// "****", or its leading command word followed by "****".
std::string MaskedUnknownLine(const char* line);
bool IsKnownCommandLine(const char* line);
// A command line of length bytes holding a NUL: answered BAD with its tag at
// once, and nothing of it runs.
void RefuseLineWithNul(Session& session, const char* line, int length);

// Sends a reply formatted with the tag: "%s OK ..." and the like.
int SendTaggedReply(Session& session, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zv::imap
