// The POP3 command table, the dispatcher and the handlers' shared steps.
#include "services/pop/pop_dispatcher.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/buffers.h"
#include "platform/registry.h"
#include "services/framework/reply_record.h"
#include "services/framework/session_io.h"
#include "services/pop/activity_log.h"
#include "services/pop/mailbox_lock.h"
#include "services/pop/message_listing.h"
#include "services/pop/pop_commands.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"
#include "store/api/mail_layout.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

constexpr unsigned kTransaction = kPOP3TransactionState;

using Shown = LoggedArguments;

constexpr POP3Command kCommands[] = {
    {"USER", POP3_USER, "USER", kPOP3AuthorizationState, Shown::Name},
    {"PASS", POP3_PASS, "PASS", kPOP3UserGivenState, Shown::Secret},
    {"QUIT", POP3_QUIT, "QUIT", kPOP3AnyState},
    {"STAT", POP3_STAT, "STAT", kTransaction},
    {"LIST", POP3_LIST, "LIST", kTransaction, Shown::Numbers},
    {"RETR", POP3_RETR, "RETR", kTransaction, Shown::Numbers},
    {"DELE", POP3_DELE, "DELE", kTransaction, Shown::Numbers},
    {"RSET", POP3_RSET, "RSET", kTransaction},
    {"UIDL", POP3_UIDL, "UIDL", kTransaction, Shown::Numbers},
    {"APOP", POP3_APOP, "APOP", kPOP3AnyState, Shown::NameThenSecret},
    {"NOOP", POP3_NOOP, "NOOP", kTransaction},
    {"TOP ", POP3_TOP, "TOP", kTransaction, Shown::Numbers},
    {"CAPA", POP3_CAPA, "CAPA", kPOP3AuthorizationState | kTransaction},
    {"AUTH", POP3_AUTH, "AUTH", kPOP3AnyState, Shown::MechanismThenSecret},
};

std::vector<std::string_view> wordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
    const size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

bool isNumber(std::string_view word) {
  if (!word.empty() && word[0] == '-') word.remove_prefix(1);
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// The words the row lets the logs show, then "*" when any are left.
std::string shownArguments(Shown shown, std::string_view text) {
  const std::vector<std::string_view> words = wordsOf(text);
  size_t kept = 0;
  switch (shown) {
    case Shown::None:
    case Shown::Secret:
      break;
    case Shown::Numbers:
      while (kept < words.size() && isNumber(words[kept])) ++kept;
      break;
    case Shown::Name:
      kept = words.size() == 2 ? 1 : words.size();
      break;
    case Shown::NameThenSecret:
    case Shown::MechanismThenSecret:
      kept = std::min<size_t>(words.size(), 1);
      break;
  }
  // A name of one word or of three and more is shown as the client wrote it.
  if (shown == Shown::Name && kept == words.size() && kept > 0)
    return " " + std::string(text.substr(text.find_first_not_of(" \t")));
  std::string out;
  for (size_t i = 0; i < kept; ++i) out += " " + std::string(words[i]);
  if (kept < words.size()) out += " *";
  return out;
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

std::string LoggableCommandLine(std::string_view line) {
  const int index = FindPOP3Command(line.data(), static_cast<int>(line.size()));
  if (index >= 0) {
    const POP3Command& row = kCommands[index];
    return row.Name + shownArguments(row.Shown, line.substr(std::strlen(row.Verb)));
  }
  // A command word out of its place (after blanks) is shown, nothing after it.
  const std::vector<std::string_view> words = wordsOf(line);
  if (words.empty()) return "*";
  for (const POP3Command& row : kCommands)
    if (strcasecmp(std::string(words[0]).c_str(), row.Name) == 0) return row.Name + std::string(words.size() > 1 ? " *" : "");
  return "*";
}

std::string LoggableUserName(std::string_view name) {
  const std::string shown = shownArguments(Shown::Name, name);
  return shown.empty() ? shown : shown.substr(1);
}

std::string LoggableUserName(const POP3Session* session) {
  return session->State == POP3_TRANSACTION ? std::string(session->UserName) : LoggableUserName(session->UserName);
}

int DispatchPOP3Command(POP3Session* session, const char* line, int length, char* reply) {
  // A setting or table read many times in one command is looked at once.
  const zv::reg::ReadSpan settingsRead;
  std::string_view text(line, static_cast<size_t>(length < 0 ? 0 : length));
  const size_t crlf = text.find("\r\n");
  if (crlf != std::string_view::npos) text = text.substr(0, crlf);
  const int index = FindPOP3Command(text.data(), static_cast<int>(text.size()));
  if (index < 0 || text.size() > static_cast<size_t>(kLongestCommandLine)) {
    SafeStrCopy(reply, "-ERR Unknown command\r\n", kReplyBufferSize);
    session->Service->service.debugFormat("Unknown command received from user %s on IP %s: %s\n", LoggableUserName(session).c_str(),
                        session->ClientAddress, LoggableCommandLine(text.substr(0, kLongestCommandLine)).c_str());
    return POP3_REPLY_OK;
  }
  const POP3Command& row = kCommands[index];
  std::string command(text);
  SafeStrCopy(session->CommandLine, LoggableCommandLine(text).c_str(), sizeof session->CommandLine);
  if (!POP3CommandAllowed(row, session->State)) {
    BeginCommand(session, row.Name);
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
    zv::store::MailLayout(session->Service->settings.MailRoot).createMailboxFolders(session->Postoffice, session->LoginMailbox);
  if (GetConcurrentAccessEnabled() == 0) {
    session->LockHandle = LockMailbox(session);
    if (!session->LockHandle) {
      session->LockHeld = 0;
      session->State = POP3_AUTHORIZATION;
      if (logFailures) session->Service->service.debugFormat("Failed to lock %s mail directory.\n", LoggableUserName(session).c_str());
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
    if (logFailures) session->Service->service.debugFormat("Failed to read %s mail directory.\n", LoggableUserName(session).c_str());
    return "-ERR User mail unavailable\r\n";
  }
  session->State = POP3_TRANSACTION;
  return nullptr;
}

}  // namespace zv::pop
