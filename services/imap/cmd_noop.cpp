// NOOP and CHECK. Before login NOOP only answers; after login it reports the
// folder counts once the message store is there to take them from.
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/session_context.h"

int NoopCommand(SessionContext* session) {
  if (!IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  SendTaggedReply(session, "%s OK NOOP completed\r\n", session->Tag);
  return 1;
}

int CheckCommand(SessionContext* session) {
  if (!IsCommandAllowed(session)) return ReplyNotAllowedInState(session);
  SendTaggedReply(session, "%s OK CHECK Completed\r\n", session->Tag);
  return 1;
}
