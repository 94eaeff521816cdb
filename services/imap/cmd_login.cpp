// LOGIN: a user name and a password as atoms, quoted strings or literals,
// checked against the authentication provider, then the postoffice's right
// to use the IMAP service. The logs see the user name and a mask only.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>

#include "common/buffers.h"
#include "common/search.h"
#include "services/framework/service_access.h"
#include "services/imap/command_arguments.h"
#include "services/imap/command_dispatcher.h"
#include "services/imap/command_handlers.h"
#include "services/imap/conceal_input.h"
#include "services/imap/imap_providers.h"
#include "services/imap/login_check.h"
#include "services/imap/login_names.h"
#include "services/imap/session_context.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

// Clears a secret when the handler leaves.
template <size_t N>
struct SecretBuffer {
  char text[N] = "";
  ~SecretBuffer() { OPENSSL_cleanse(text, N); }
};

void logAs(Session& session, const char* userName) {
  char loggable[256];
  LoggableName(userName, loggable, sizeof loggable);
  std::snprintf(session.command.CommandArguments, sizeof session.command.CommandArguments, "%s LOGIN %s ****", session.command.Tag,
                loggable);
}

void clearLogin(Session& session) {
  session.login.Credentials.Mailbox.clear();
  session.login.Postoffice.clear();
  OPENSSL_cleanse(session.login.Credentials.Password, sizeof session.login.Credentials.Password);
}

}  // namespace

int LoginCommand(Session& session, Command& command) {
  ConcealInput conceal(session);
  // The dispatcher handed the whole line over; from here on the logs see
  // only what logAs leaves.
  SecretBuffer<kCommandArgumentsSize> line;
  std::memcpy(line.text, command.CommandArguments, sizeof line.text);
  std::snprintf(command.CommandArguments, sizeof command.CommandArguments, "%s LOGIN", command.Tag);

  if (!IsCommandAllowed(session)) {
    SendTaggedReply(session, "%s BAD Command not supported.\r\n", command.Tag);
    return 0;
  }
  const char* afterTag = line.text + std::strlen(command.Tag);
  const char* login = StrStrNoCase(afterTag, "LOGIN ");
  if (!login) {
    SendTaggedReply(session, "%s BAD Invalid LOGIN request.\r\n", command.Tag);
    return 0;
  }

  char userName[kArgumentSize + 1] = "";
  SecretBuffer<kArgumentSize + 1> password;
  const char* rest = ReadArgument(session, login + 6, userName, kArgumentSize, 1);
  logAs(session, userName);
  rest = ReadArgument(session, rest, password.text, kArgumentSize, 1);
  // The refusal was answered; the client's next line is a new command.
  if (command.ArgumentRefused) return 1;
  if (command.LastArgumentKind == ARGUMENT_KIND_LITERAL) DrainLiteralLine(session, rest);

  if (StrStrNoCase(userName, "ANONYMOUS")) {
    SendTaggedReply(session, "%s NO LOGIN- Server does not support anonymous login.\r\n", command.Tag);
    return 1;
  }

  SessionCredentials& credentials = session.login.Credentials;
  ApplyLoginName(session, userName);
  SafeStrCopy(credentials.Password, password.text, sizeof credentials.Password);
  SetBounded(credentials.Postoffice, session.login.Postoffice, kNameWidth);

  if (CheckLogin(&IMAPAuthenticationProvider(), &credentials) != LOGIN_ACCEPTED) {
    BrakeFailedLogin(session, userName);
    clearLogin(session);
    SendTaggedReply(session, "%s NO LOGIN- Invalid username or password.\r\n", command.Tag);
    return 1;
  }
  SetBounded(session.login.Postoffice, credentials.Postoffice, kNameWidth);
  if (!CheckServiceAccess(session.login.Postoffice.c_str(), credentials.Mailbox.c_str(), "IMAP")) {
    clearLogin(session);
    SendTaggedReply(session, "%s NO LOGIN- User Account does not have access to this service.\r\n", command.Tag);
    return 1;
  }
  session.login.AuthState = AUTH_STATE_AUTHENTICATED;
  SendTaggedReply(session, "%s OK LOGIN completed\r\n", command.Tag);
  return 1;
}

}  // namespace zv::imap
