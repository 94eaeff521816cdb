// The folder and message commands whose handlers are still to come. Each
// already applies its state rule, so a client sees the same refusals it will
// see later, and otherwise answers NO.
#include "common/ascii.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/session_context.h"

namespace {

int notAvailable(SessionContext* session, bool stateRule) {
  if (stateRule && !IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  SendTaggedReply(session, "%s NO %s is not available on this server\r\n", session->Tag, session->CommandName);
  return 1;
}

}  // namespace

int UIDCommand(SessionContext* session) {
  // Of the UID commands only FETCH is here so far.
  const char* text = session->CommandArguments + 3;
  while (*text == ' ') ++text;
  if (zv::ascii::startsWithNoCase(text, "FETCH ") && IsCommandAllowed(session)) return UidFetchCommand(session);
  return notAvailable(session, true);
}
int SearchCommand(SessionContext* session) { return notAvailable(session, true); }
int StoreCommand(SessionContext* session) { return notAvailable(session, true); }
int CopyCommand(SessionContext* session) { return notAvailable(session, true); }
int AppendCommand(SessionContext* session) { return notAvailable(session, true); }
