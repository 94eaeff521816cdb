// CAPABILITY and LOGOUT, the two commands every state allows.
#include <cstdio>

#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"

int CapabilityCommand(SessionContext* session) {
  // Only the configured words are announced, even for mechanisms that work.
  char line[1100];
  const int length = std::snprintf(line, sizeof line, "* CAPABILITY IMAP4rev1 %s\r\n", IMAPOptions().Extensions);
  SendResponse(session, line, length, 0, 0);
  SendTaggedReply(session, "%s OK CAPABILITY completed\r\n", session->Tag);
  return 1;
}

int LogoutCommand(SessionContext* session) {
  SendResponse(session, "* BYE Zelvane IMAP4rev1 server version\r\n", -1, 0, 0);
  SendTaggedReply(session, "%s OK LOGOUT Intiated\r\n", session->Tag);
  session->CurrentMessageFile[0] = '\0';
  session->SessionActive = 0;
  return 1;
}
