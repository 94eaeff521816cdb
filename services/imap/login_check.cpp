// Login checks through LoginGet.
#include "services/imap/login_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "services/imap/imap_context.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_providers.h"
#include "common/buffers.h"
#include "services/framework/login_brakes.h"
#include "services/framework/sasl.h"
#include "services/imap/imap_settings.h"
#include "services/imap/session_context.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace zv::imap {

namespace {

void writeAuthenticatingLine(const char* name) {
  char loggable[256];
  LoggableName(name, loggable, sizeof loggable);
  WriteDebugLogFormat("Authenticating User:%s using Authentication Provider Credentials\n", loggable);
}

// The query name: mailbox "@" postoffice, or the bare mailbox.
std::string loginKey(const std::string& mailbox, const std::string& postoffice) {
  std::string name = mailbox;
  if (!postoffice.empty()) name += "@" + postoffice;
  return name;
}

// False when the text does not fit the field's width; the field is then empty.
template <size_t N>
bool copyField(char (&field)[N], const std::string& text) {
  if (text.size() >= N) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}
bool copyField(std::string& field, const std::string& text, size_t width) {
  if (text.size() >= width) {
    field.clear();
    return false;
  }
  field = text;
  return true;
}

}  // namespace

void LoggableName(const char* name, char* out, int size) {
  if (size <= 0) return;
  SafeStrCopy(out, name, size);
  ScrubUserName(out);
}

int CheckLogin(const AuthenticationProvider* provider, SessionCredentials* credentials) {
  writeAuthenticatingLine(credentials->Mailbox.c_str());
  credentials->Result = 0;
  // An empty password never logs anybody in, and an empty name would match
  // every login in the provider.
  if (!credentials->Password[0] || credentials->Mailbox.empty()) return LOGIN_REFUSED;
  LoginAnswer answer;
  const int result = QueryLogin(provider, loginKey(credentials->Mailbox, credentials->Postoffice),
                                credentials->Password, answer);
  if (result != LOGIN_ACCEPTED) return result;
  credentials->Flags = 2;
  copyField(credentials->Password, answer.StoredPassword);
  copyField(credentials->Postoffice, answer.Account, kNameWidth);
  if (credentials->LoginName.empty()) {
    copyField(credentials->LoginName, credentials->Mailbox, kNameWidth);
    if (const size_t at = credentials->LoginName.find('@'); at != std::string::npos) credentials->LoginName.resize(at);
  }
  credentials->Result = 1;
  return LOGIN_ACCEPTED;
}

int LookupLogin(Session& session) {
  SessionCredentials& credentials = session.login.Credentials;
  writeAuthenticatingLine(credentials.Mailbox.c_str());
  if (credentials.Mailbox.empty()) return LOGIN_REFUSED;
  LoginAnswer answer;
  const int result = IMAPContext().service.lookupLogin(loginKey(credentials.Mailbox, session.login.Postoffice),
                                                       credentials.Password, answer);
  if (result != LOGIN_ACCEPTED) return result;
  copyField(credentials.Password, answer.StoredPassword);
  copyField(session.login.Postoffice, answer.Account, kNameWidth);
  return LOGIN_ACCEPTED;
}

std::string SessionLoginKey(Session& session) {
  return loginKey(session.login.Credentials.Mailbox, session.login.Postoffice);
}

void BrakeFailedLogin(Session& session, const std::string& name) {
  WaitAfterFailedLogin(session.connection.ClientAddress, name, ReadFailedLoginDelays(kImapKey));
}

void ReportFailedLogin(const std::string& key) { ReportFailedLogin(&IMAPAuthenticationProvider(), key); }

}  // namespace zv::imap
