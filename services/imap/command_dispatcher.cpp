// The command table, the dispatch steps, the greeting and the state rule.
#include "services/imap/command_dispatcher.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "common/ascii.h"
#include "common/buffers.h"
#include "common/clock.h"
#include "common/registry_access.h"
#include "common/settings/tables/binding.h"
#include "platform/registry.h"
#include "services/framework/reply_record.h"
#include "services/imap/command_handlers.h"
#include "services/imap/connection_counters.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"
#include "store/api/mail_layout.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

constexpr int kTagLimit = 31;
constexpr int kCommandTextLimit = 1022;
constexpr int kSearchCommandTextLimit = 2047;

using Handler = int (*)(Session&, Command&);

struct CommandEntry {
  const char* Prefix;  // tested for exactly its length, without regard to case
  const char* Name;
  Handler Run;
  bool ReturnsResult;  // UID and FETCH: -1 ends the session
  unsigned States;     // the states the command may run in
  // What the command needs selected; refused with a NO before it runs.
  SelectionNeed NeedsSelected = SelectionNeed::None;
  // An EXPUNGE line while it runs would move the sequence numbers its reply
  // uses: messages gone keep their numbers until a later command.
  bool BreaksSequenceNumbers = false;
  // LOGIN and AUTHENTICATE apply the state mask themselves, once the logs
  // can no longer see their secrets; the dispatcher applies every other.
  bool HandlerAppliesStates = false;
  // UID: the row is chosen by the word after it, among these.
  std::span<const CommandEntry> Subcommands{};
};

int idleEntry(Session&, Command&) { return 1; }  // stands in the table; IDLE is called with the line

constexpr unsigned kAuth = kAuthenticatedState;
using enum SelectionNeed;

// Rows: prefix, name, handler, returns its result, states, what must be
// selected, breaks sequence numbers, handler applies states, forms.
constexpr bool kBreaksNumbers = true;
constexpr bool kHandlerAppliesStates = true;

// UID's forms, tested on the text after "UID" and its spaces. They name
// messages by UID, so expunges may be told during them.
const CommandEntry kUidCommands[] = {
    {"FETCH ", "UID", UidFetchCommand, true, kAuth},
    {"STORE ", "UID", UidStoreCommand, true, kAuth, Writable},
    {"COPY ", "UID", UidCopyCommand, true, kAuth, Folder},
    {"SEARCH ", "UID", UidSearchCommand, true, kAuth},
};

// The order is the order of the tests: any text that begins with a command
// word selects that command, whatever follows.
const CommandEntry kCommands[] = {
    {"UID", "UID", nullptr, true, kAuth, None, false, false, kUidCommands},
    {"FETCH", "FETCH", FetchCommand, true, kAuth, None, kBreaksNumbers},
    {"CAPABILITY", "CAPABILITY", CapabilityCommand, false, kAnyState},
    {"LOGIN", "LOGIN", LoginCommand, false, kNotAuthenticatedState, None, false, kHandlerAppliesStates},
    {"AUTHENTICATE", "AUTHENTICATE", AuthenticateCommand, false, kAnyState, None, false, kHandlerAppliesStates},
    {"LIST", "LIST", ListCommand, false, kAuth},
    {"SELECT", "SELECT", SelectCommand, false, kAuth},
    {"NOOP", "NOOP", NoopCommand, false, kAnyState},
    {"LOGOUT", "LOGOUT", LogoutCommand, false, kAnyState},
    {"CREATE", "CREATE", CreateCommand, false, kAuth},
    {"IDLE", "IDLE", idleEntry, false, kAuth},
    {"STATUS", "STATUS", StatusCommand, false, kAuth},
    {"UNSUBSCRIBE", "UNSUBSCRIBE", UnsubscribeCommand, false, kAuth},
    {"LSUB", "LSUB", LsubCommand, false, kAuth},
    {"SUBSCRIBE", "SUBSCRIBE", SubscribeCommand, false, kAuth},
    {"COPY", "COPY", CopyCommand, false, kAuth, Folder},
    {"DELETE", "DELETE", DeleteCommand, false, kAuth},
    {"RENAME", "RENAME", RenameCommand, false, kAuth},
    {"EXPUNGE", "EXPUNGE", IMAPMsgEXPUNGE, false, kAuth, Writable},
    {"SEARCH", "SEARCH", SearchCommand, false, kAuth, None, kBreaksNumbers},
    {"STORE", "STORE", StoreCommand, false, kAuth, Writable, kBreaksNumbers},
    {"CHECK", "CHECK", CheckCommand, false, kAuth},
    {"APPEND", "APPEND", AppendCommand, false, kAuth},
    {"EXAMINE", "EXAMINE", ExamineCommand, false, kAuth},
    {"CLOSE", "CLOSE", CloseCommand, false, kAnyState},
    {"NAMESPACE", "NAMESPACE", NamespaceCommand, false, kAuth},
};

const CommandEntry* commandNamed(const char* name) {
  for (const CommandEntry& entry : kCommands)
    if (std::strcmp(entry.Name, name) == 0) return &entry;
  return nullptr;
}

bool allowedIn(const CommandEntry& entry, int32_t state) {
  if (state != AUTH_STATE_NOT_AUTHENTICATED && state != AUTH_STATE_AUTHENTICATED) return false;
  if (entry.States & (1u << state)) return true;
  if (state != AUTH_STATE_AUTHENTICATED) return false;
  uint32_t allowed = 0;
  const std::string commands = std::string(kImapKey) + "\\Commands";
  return ReadRegistryDword(commands.c_str(), entry.Name, &allowed) && allowed != 0;
}

using zv::ascii::startsWithNoCase;

const CommandEntry* findCommand(const char* commandText) {
  for (const CommandEntry& entry : kCommands)
    if (startsWithNoCase(commandText, entry.Prefix)) return &entry;
  return nullptr;
}

// True after replying NO when the row needs a selected folder (writable for
// Writable) and the session has none.
bool refusedForSelection(Session& session, Command& command, SelectionNeed need) {
  if (need == None) return false;
  if (session.selection.SelectedFolder.empty()) {
    SendTaggedReply(session, "%s NO %s No folder is selected\r\n", command.Tag, command.CommandName);
    return true;
  }
  if (need == Writable && session.selection.SelectedReadOnly) {
    SendTaggedReply(session, "%s NO %s The folder is read-only\r\n", command.Tag, command.CommandName);
    return true;
  }
  return false;
}

// Runs the row (for UID, the row of its form) as its flags say, counted as
// an executing connection.
int runRow(Session& session, Command& command, const CommandEntry& entry) {
  const CountedConnection executing(ConnectionCounter::Executing);
  const CommandEntry* row = &entry;
  if (!entry.Subcommands.empty()) {
    const char* text = command.CommandArguments + std::strlen(entry.Prefix);
    while (*text == ' ') ++text;
    row = nullptr;
    for (const CommandEntry& form : entry.Subcommands) {
      if (!startsWithNoCase(text, form.Prefix)) continue;
      row = &form;
      break;
    }
    if (!row) {
      SendTaggedReply(session, "%s BAD UID no command processed\r\n", command.Tag);
      return 1;
    }
  }
  if (refusedForSelection(session, command, row->NeedsSelected)) return 1;
  command.HoldExpunges = row->BreaksSequenceNumbers ? 1 : 0;
  return row->Run(session, command);
}

// The tag and the command text of a line, bounded as the dispatcher takes them.
struct SplitLine {
  std::string tag;
  std::string commandText;
};

SplitLine splitLine(const char* line) {
  SplitLine split;
  const char* lineEnd = std::strstr(line, "\r\n");
  const size_t lineLength = lineEnd ? static_cast<size_t>(lineEnd - line) : std::strlen(line);
  const char* space = static_cast<const char*>(std::memchr(line, ' ', lineLength));
  const size_t tagLength = space ? static_cast<size_t>(space - line) : lineLength;
  if (tagLength > static_cast<size_t>(kTagLimit)) return split;
  split.tag.assign(line, tagLength);
  if (!space) return split;
  const char* text = space + 1;
  const size_t textLength = lineLength - tagLength - 1;
  const size_t limit = startsWithNoCase(text, "SEARCH") ? kSearchCommandTextLimit : kCommandTextLimit;
  if (textLength <= limit) split.commandText.assign(text, textLength);
  return split;
}

void createMailboxFolders(Session& session) {
  zv::store::MailLayout(IMAPOptions().MailRootPath).createMailboxFolders(session.login.Postoffice, session.login.Credentials.Mailbox);
}

template <size_t N>
void copyBounded(char (&field)[N], const std::string& text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

}  // namespace

std::string LoggableCommandText(const std::string& text) {
  // Judged without the dispatcher's bounds: a line the dispatcher refuses
  // may still carry a password.
  const size_t wordStart = text.find_first_not_of(' ');
  if (wordStart == std::string::npos) return text;
  const char* word = text.c_str() + wordStart;
  const bool login = startsWithNoCase(word, "LOGIN");
  const bool authenticate = startsWithNoCase(word, "AUTHENTICATE");
  if (!login && !authenticate) return text;
  size_t shownEnd = wordStart + (login ? 5 : 12);
  if (authenticate && shownEnd < text.size() && text[shownEnd] == ' ') {
    // The mechanism word is no secret; what follows may be.
    const size_t mechanismEnd = text.find(' ', shownEnd + 1);
    shownEnd = mechanismEnd == std::string::npos ? text.size() : mechanismEnd;
  }
  return shownEnd < text.size() ? text.substr(0, shownEnd) + " ****" : text;
}

bool IsKnownCommandLine(const char* line) {
  const SplitLine split = splitLine(line);
  return !split.commandText.empty() && findCommand(split.commandText.c_str()) != nullptr;
}

std::string MaskedUnknownLine(const char* line) {
  // The whole line may be a password the client sent out of turn; only a
  // command word at its start (an untagged command) is no secret.
  const char* lineEnd = std::strstr(line, "\r\n");
  const std::string whole(line, lineEnd ? static_cast<size_t>(lineEnd - line) : std::strlen(line));
  const size_t wordStart = whole.find_first_not_of(' ');
  if (wordStart == std::string::npos) return whole;
  const size_t wordEnd = whole.find(' ', wordStart);
  const std::string word = whole.substr(wordStart, wordEnd == std::string::npos ? std::string::npos : wordEnd - wordStart);
  for (const CommandEntry& entry : kCommands) {
    if (strcasecmp(word.c_str(), entry.Name) == 0) return wordEnd == std::string::npos ? word : word + " ****";
  }
  return "****";
}

std::string LoggableCommandLine(const char* line) {
  const char* lineEnd = std::strstr(line, "\r\n");
  const std::string whole(line, lineEnd ? static_cast<size_t>(lineEnd - line) : std::strlen(line));
  const size_t space = whole.find(' ');
  if (space == std::string::npos) return line;
  const std::string text = whole.substr(space + 1);
  const std::string shown = LoggableCommandText(text);
  if (shown == text) return line;
  return whole.substr(0, space + 1) + shown + "\r\n";
}

int SendTaggedReply(Session& session, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = FormatReplyInto(session.command.ResponseText, sizeof session.command.ResponseText, format, args);
  va_end(args);
  if (length < 0) return 0;
  return SendResponse(session, session.command.ResponseText, length, 0, 1);
}

int SendGreeting(Session& session) {
  session.login.AuthState = AUTH_STATE_NOT_AUTHENTICATED;
  char stamp[64];
  GetLogTimestamp(stamp);
  SendTaggedReply(session, "* OK IMAP4rev1 server ready at %s\r\n", stamp);
  if (IMAPOptions().AccountBindingMode != 0) {
    namespace binding = zv::settings::binding;
    const std::string_view address = session.connection.LocalAddress;
    if (zv::settings::readNumber(binding::AccountStatus, address) == 1) {
      const std::string account = zv::settings::readText(binding::Account, address);
      if (!account.empty()) SetBounded(session.login.Postoffice, account.c_str(), kNameWidth);
    }
  }
  return 1;
}

int IsCommandAllowed(Session& session) {
  const CommandEntry* entry = commandNamed(session.command.CommandName);
  return entry && allowedIn(*entry, session.login.AuthState) ? 1 : 0;
}

unsigned CommandStates(const char* name) {
  const CommandEntry* entry = name ? commandNamed(name) : nullptr;
  return entry ? entry->States : 0;
}

int ReplyUnknownCommand(Session& session) {
  SendTaggedReply(session, "%s BAD UNKNOWN Command\r\n", session.command.Tag);
  return 1;
}

int ReplyNotAllowedInState(Session& session) {
  SendTaggedReply(session, "%s BAD This command cannot be processed in the current state.\r\n", session.command.Tag);
  return 0;
}

void RefuseLineWithNul(Session& session, const char* line, int length) {
  StartCommandTiming(session);
  session.command.W3CLineWritten = 0;
  session.command.ActivityLineWritten = 0;
  size_t tagLength = 0;
  while (tagLength < static_cast<size_t>(length) && tagLength < static_cast<size_t>(kTagLimit) && line[tagLength] &&
         line[tagLength] != ' ' && line[tagLength] != '\r' && line[tagLength] != '\n')
    ++tagLength;
  copyBounded(session.command.Tag, std::string(line, tagLength));
  SafeStrCopy(session.command.CommandName, "UNKN", sizeof session.command.CommandName);
  SafeStrCopy(session.command.CommandArguments, "****", sizeof session.command.CommandArguments);
  session.command.MaskReplyTag = session.login.AuthState != AUTH_STATE_AUTHENTICATED ? 1 : 0;
  SendTaggedReply(session, "%s BAD Command line holds a NUL character.\r\n", session.command.Tag[0] ? session.command.Tag : "*");
  session.command.MaskReplyTag = 0;
  FinishCommand(session);
}

int DispatchCommand(Session& session, char* line) {
  // A setting or table read many times in one command is looked at once.
  const zv::reg::ReadSpan settingsRead;
  const IMAPSettings& settings = IMAPOptions();
  if (settings.DebugLogLevel > 5) {
    // An unknown line may be a password sent out of turn, before a login or
    // just after one.
    const bool masked = !IsKnownCommandLine(line);
    WriteDebugLog(masked ? (MaskedUnknownLine(line) + "\r\n").c_str() : LoggableCommandLine(line).c_str());
  }
  StartCommandTiming(session);
  session.command.W3CLineWritten = 0;
  session.command.ActivityLineWritten = 0;
  session.command.CommandFlag3 = 0;
  session.command.ArgumentRefused = 0;
  session.command.HoldExpunges = 0;
  session.command.LastArgumentKind = 0;
  session.command.LiteralReceived = 0;

  const SplitLine split = splitLine(line);
  copyBounded(session.command.Tag, split.tag);
  copyBounded(session.command.CommandArguments, split.commandText);

  const CommandEntry* entry = session.command.CommandArguments[0] ? findCommand(session.command.CommandArguments) : nullptr;
  const bool isIdle = entry && std::strcmp(entry->Name, "IDLE") == 0;
  if (!entry || !entry->ReturnsResult) {
    session.command.CurrentMessageUID = 0;
    session.command.CurrentMessageNumber = 0;
  }

  int result = 1;
  if (!entry) {
    copyBounded(session.command.CommandArguments, MaskedUnknownLine(line));
    SafeStrCopy(session.command.CommandName, "UNKN", sizeof session.command.CommandName);
    ++session.connection.UnknownCommandCount;
    session.command.MaskReplyTag = 1;
    ReplyUnknownCommand(session);
    session.command.MaskReplyTag = 0;
  } else {
    SafeStrCopy(session.command.CommandName, entry->Name, sizeof session.command.CommandName);
    if (std::strcmp(entry->Name, "LOGIN") == 0)
      SafeStrCopy(session.command.CommandArguments, line, sizeof session.command.CommandArguments);
    int handlerResult = 0;
    if (!entry->HandlerAppliesStates && !allowedIn(*entry, session.login.AuthState)) {
      handlerResult = ReplyNotAllowedInState(session);
      // A refused IDLE leaves nothing of its line to be read as input.
      if (isIdle) line[0] = '\0';
    } else {
      handlerResult = isIdle ? IdleCommand(session, session.command, line) : runRow(session, session.command, *entry);
    }
    if (entry->ReturnsResult) result = handlerResult;
    const bool login = std::strcmp(entry->Name, "LOGIN") == 0 || std::strcmp(entry->Name, "AUTHENTICATE") == 0;
    if (login && session.login.AuthState == AUTH_STATE_AUTHENTICATED) createMailboxFolders(session);
  }

  if (!isIdle) {
    FinishCommand(session);
    line[0] = '\0';
  }
  session.command.CurrentMessageUID = 0;
  return result;
}

}  // namespace zv::imap
