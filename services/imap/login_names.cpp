// Splitting a login name into the session's mailbox and postoffice.
#include "services/imap/login_names.h"

#include <cstring>

#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

namespace zv::imap {

void ApplyLoginName(Session& session, const char* loginName) {
  SessionCredentials& credentials = session.login.Credentials;
  const char* at = std::strchr(loginName, '@');
  const size_t mailboxLength = at ? static_cast<size_t>(at - loginName) : std::strlen(loginName);
  // A mailbox part that does not fit leaves the name empty, which no login matches.
  if (mailboxLength < sizeof credentials.Mailbox) {
    std::memcpy(credentials.Mailbox, loginName, mailboxLength);
    credentials.Mailbox[mailboxLength] = '\0';
  } else {
    credentials.Mailbox[0] = '\0';
  }
  std::memcpy(credentials.LoginName, credentials.Mailbox, sizeof credentials.LoginName);
  if (at) {
    const char* postoffice = at + 1;
    const char* nextAt = std::strchr(postoffice, '@');
    size_t length = nextAt ? static_cast<size_t>(nextAt - postoffice) : std::strlen(postoffice);
    if (length > sizeof session.login.Postoffice - 1) length = sizeof session.login.Postoffice - 1;
    std::memcpy(session.login.Postoffice, postoffice, length);
    session.login.Postoffice[length] = '\0';
  } else if (IMAPOptions().AccountBindingMode == 0) {
    session.login.Postoffice[0] = '\0';
  }
}

}  // namespace zv::imap
