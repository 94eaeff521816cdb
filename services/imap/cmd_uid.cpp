// UID: FETCH, STORE, COPY and SEARCH naming messages by UID; each form
// lives beside its sequence-number command.
#include "common/ascii.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/session_context.h"

namespace zv::imap {

int UIDCommand(Session& session) {
  const char* text = session.command.CommandArguments + 3;
  while (*text == ' ') ++text;
  if (zv::ascii::startsWithNoCase(text, "FETCH ")) return UidFetchCommand(session);
  if (zv::ascii::startsWithNoCase(text, "STORE ")) return UidStoreCommand(session);
  if (zv::ascii::startsWithNoCase(text, "COPY ")) return UidCopyCommand(session);
  if (zv::ascii::startsWithNoCase(text, "SEARCH ")) return UidSearchCommand(session);
  SendTaggedReply(session, "%s BAD UID no command processed\r\n", session.command.Tag);
  return 1;
}

}  // namespace zv::imap
