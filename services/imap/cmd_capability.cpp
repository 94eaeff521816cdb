// CAPABILITY and LOGOUT, the two commands every state allows.
#include <cstdio>
#include <cstring>

#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/imap_settings.h"
#include "services/imap/response_io.h"
#include "services/imap/session_context.h"

namespace zv::imap {

int CapabilityCommand(Session& session, Command& command) {
  // Only the configured words are announced, even for mechanisms that work;
  // they are joined by single blanks however the setting spaces them.
  char line[1100] = "* CAPABILITY IMAP4rev1";
  size_t length = std::strlen(line);
  const char* word = IMAPOptions().Extensions.c_str();
  while (*word != '\0') {
    while (*word == ' ' || *word == '\t') ++word;
    const size_t wordLength = std::strcspn(word, " \t");
    if (wordLength == 0) break;
    if (length + 1 + wordLength + 2 >= sizeof line) break;
    line[length++] = ' ';
    std::memcpy(line + length, word, wordLength);
    length += wordLength;
    word += wordLength;
  }
  std::memcpy(line + length, "\r\n", 3);
  SendResponse(session, line, static_cast<int>(length + 2), 0, 0);
  SendTaggedReply(session, "%s OK CAPABILITY completed\r\n", command.Tag);
  return 1;
}

int LogoutCommand(Session& session, Command& command) {
  SendResponse(session, "* BYE Zelvane IMAP4rev1 server version\r\n", -1, 0, 0);
  SendTaggedReply(session, "%s OK LOGOUT Intiated\r\n", command.Tag);
  command.CurrentMessageFile[0] = '\0';
  session.connection.SessionActive = 0;
  return 1;
}

}  // namespace zv::imap
