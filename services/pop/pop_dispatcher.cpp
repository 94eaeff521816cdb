// The POP3 command table, the dispatcher and the handlers' shared steps.
#include "services/pop/pop_dispatcher.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/buffers.h"
#include "services/framework/reply_record.h"
#include "services/framework/session_io.h"
#include "services/pop/activity_log.h"
#include "services/pop/mailbox_lock.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"
#include "store/mail_layout.h"

namespace {

constexpr unsigned kTransaction = kPOP3TransactionState;

constexpr POP3Command kCommands[] = {
    {"USER", POP3_USER, "USER", kPOP3AuthorizationState},
    {"PASS", POP3_PASS, "PASS", kPOP3UserGivenState, true},
    {"QUIT", POP3_QUIT, "QUIT", kPOP3AnyState},
    {"STAT", POP3_STAT, "STAT", kTransaction},
    {"LIST", POP3_LIST, "LIST", kTransaction},
    {"RETR", POP3_RETR, "RETR", kTransaction},
    {"DELE", POP3_DELE, "DELE", kTransaction},
    {"RSET", POP3_RSET, "RSET", kTransaction},
    {"UIDL", POP3_UIDL, "UIDL", kTransaction},
    {"APOP", POP3_APOP, "APOP", kPOP3AnyState},
    {"NOOP", POP3_NOOP, "NOOP", kTransaction},
    {"TOP ", POP3_TOP, "TOP", kTransaction},
    {"CAPA", POP3_CAPA, "CAPA", kPOP3AuthorizationState | kTransaction},
    {"AUTH", POP3_AUTH, "AUTH", kPOP3AnyState},
};

// What the debug log may show of an unknown line: never a password, nor an
// APOP digest that would let the password be guessed offline. Before login
// the whole line may be a password sent out of turn: only a command word
// at its start is shown.
std::string loggableLine(std::string_view line, bool beforeLogin) {
  line = line.substr(0, kLongestCommandLine);
  const size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::string(line);
  const std::string_view words = line.substr(start);
  const size_t blank = words.find(' ');
  const std::string_view word = words.substr(0, blank);
  const bool more = blank != std::string_view::npos;
  bool commandWord = false;
  for (const POP3Command& command : kCommands) {
    const std::string_view verb = std::string_view(command.Verb).substr(0, std::string_view(command.Verb).find(' '));
    if (word.size() == verb.size() && strncasecmp(word.data(), verb.data(), verb.size()) == 0) commandWord = true;
  }
  if (beforeLogin) return commandWord ? std::string(word) + (more ? " *" : "") : std::string("*");
  if (word.size() >= 4 && (strncasecmp(word.data(), "PASS", 4) == 0)) return std::string(word.substr(0, 4)) + " *";
  if (word.size() >= 4 && strncasecmp(word.data(), "APOP", 4) == 0) {
    const size_t secondBlank = words.find(' ', blank == std::string_view::npos ? words.size() : blank + 1);
    return std::string(words.substr(0, secondBlank)) + (secondBlank == std::string_view::npos ? "" : " *");
  }
  return std::string(line);
}

}  // namespace

bool POP3CommandAllowed(const POP3Command& command, int32_t state) {
  return state >= 0 && state < 32 && (command.States & (1u << state)) != 0;
}

int FindPOP3Command(const char* text, int length) {
  if (!text || length < 4) return -1;
  for (size_t i = 0; i < sizeof kCommands / sizeof kCommands[0]; ++i) {
    if (strncasecmp(text, kCommands[i].Verb, 4) == 0) return static_cast<int>(i);
  }
  return -1;
}

int DispatchPOP3Command(POP3Session* session, const char* line, int length, char* reply) {
  std::string_view text(line, static_cast<size_t>(length < 0 ? 0 : length));
  const size_t crlf = text.find("\r\n");
  if (crlf != std::string_view::npos) text = text.substr(0, crlf);
  const int index = FindPOP3Command(text.data(), static_cast<int>(text.size()));
  if (index < 0 || text.size() > static_cast<size_t>(kLongestCommandLine)) {
    SafeStrCopy(reply, "-ERR Unknown command\r\n", kReplyBufferSize);
    WriteDebugLogFormat("Unknown command received from user %s on IP %s: %s\n", session->UserName,
                        session->ClientAddress, loggableLine(text, session->State != POP3_TRANSACTION).c_str());
    return POP3_REPLY_OK;
  }
  const POP3Command& row = kCommands[index];
  std::string command(text);
  SafeStrCopy(session->CommandLine, command.c_str(), sizeof session->CommandLine);
  if (!POP3CommandAllowed(row, session->State)) {
    BeginCommand(session, row.Name);
    if (row.SecretArgument) SafeStrCopy(session->CommandLine, (std::string(row.Name) + " *").c_str(), sizeof session->CommandLine);
    std::fill(command.begin(), command.end(), '\0');
    return Reply(session, reply, "-ERR Invalid state\r\n", POP3_REPLY_ERROR);
  }
  const int result = row.Handler(session, command.c_str(), static_cast<int>(command.size()), reply);
  // The line may have carried a password.
  std::fill(command.begin(), command.end(), '\0');
  return result;
}

void BeginCommand(POP3Session* session, const char* verb) {
  SafeStrCopy(session->CommandName, verb, sizeof session->CommandName);
  session->BytesSent = 0;
}

void SetResponseText(POP3Session* session, std::string_view text) {
  KeepReplyText(session->ResponseText, sizeof session->ResponseText, text.data(), text.size(), text.size());
}

void WriteLogEntries(POP3Session* session) {
  WriteW3CLine(session);
  LogActivity(session);
}

ReplyRecord ReplyRecordOf(POP3Session* session) {
  return {session->ResponseText, sizeof session->ResponseText, true, sizeof session->ResponseText,
          [session] { WriteLogEntries(session); }};
}

int Reply(POP3Session* session, char* reply, std::string_view text, int result) {
  // The command loop sends the buffer; the log lines describe the reply before it goes.
  KeepReplyText(reply, kReplyBufferSize, text.data(), text.size(), text.size());
  RecordReply(ReplyRecordOf(session), text);
  return result;
}

bool SendToClient(POP3Session* session, std::string_view data) {
  if (data.empty()) return true;
  const int sent = SendReplyBytes(session, data.data(), static_cast<int>(data.size()), session->BytesSent);
  return sent == static_cast<int>(data.size());
}

long MessageNumberArgument(const char* line) {
  if (std::strlen(line) <= 5) return 0;
  errno = 0;
  const long value = std::strtol(line + 5, nullptr, 10);
  if (errno == ERANGE) return value < 0 ? LONG_MIN : LONG_MAX;
  return value;
}

const char* OpenMailbox(POP3Session* session, bool logFailures) {
  // A mailbox made without its folders is opened as an empty one, not
  // refused as if it were locked.
  if (session->LoginMailbox[0])
    zv::store::MailLayout(POP3Options().MailRoot).createMailboxFolders(session->Postoffice, session->LoginMailbox);
  if (GetConcurrentAccessEnabled() == 0) {
    session->LockHandle = LockMailbox(session);
    if (!session->LockHandle) {
      session->LockHeld = 0;
      session->State = POP3_AUTHORIZATION;
      if (logFailures) WriteDebugLogFormat("Failed to lock %s mail directory.\n", session->UserName);
      return "-ERR Unable to log on. Only one connection to a mailbox permitted at a time.\r\n";
    }
    session->LockHeld = 1;
  } else {
    session->LockHeld = 0;
  }
  session->Listing = ListMailbox(session);
  if (!session->Listing) {
    session->State = POP3_AUTHORIZATION;
    if (session->LockHeld == 1) UnlockMailbox(session->LockHandle);
    session->LockHandle = nullptr;
    session->LockHeld = 0;
    if (logFailures) WriteDebugLogFormat("Failed to read %s mail directory.\n", session->UserName);
    return "-ERR User mail unavailable\r\n";
  }
  session->State = POP3_TRANSACTION;
  return nullptr;
}
