// NAMESPACE: one personal namespace with an empty prefix and "/" as the
// delimiter; no other users' and no shared namespace.
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/session_context.h"

namespace zv::imap {

int NamespaceCommand(Session& session, Command& command) {
  SendTaggedReply(session, "* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n%s OK NAMESPACE command completed\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap
