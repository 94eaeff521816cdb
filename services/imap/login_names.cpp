// Splitting a login name into the session's mailbox and postoffice.
#include "services/imap/login_names.h"

#include <string_view>

#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

namespace zv::imap {

void ApplyLoginName(Session& session, const char* loginName) {
  SessionCredentials& credentials = session.login.Credentials;
  const std::string_view name = loginName;
  const size_t at = name.find('@');
  const std::string_view mailbox = name.substr(0, at);
  // A mailbox part that does not fit leaves the name empty, which no login matches.
  if (mailbox.size() < kNameWidth)
    credentials.Mailbox.assign(mailbox);
  else
    credentials.Mailbox.clear();
  credentials.LoginName = credentials.Mailbox;
  if (at != std::string_view::npos) {
    const std::string_view postoffice = name.substr(at + 1);
    SetBounded(session.login.Postoffice, postoffice.substr(0, postoffice.find('@')), kNameWidth);
  } else if (IMAPOptions().AccountBindingMode == 0) {
    session.login.Postoffice.clear();
  }
}

}  // namespace zv::imap
