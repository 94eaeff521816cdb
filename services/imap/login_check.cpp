// Login checks through LoginGet.
#include "services/imap/login_check.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <openssl/crypto.h>

#include "services/imap/imap_logs.h"
#include "services/imap/imap_providers.h"
#include "providers/interfaces/logins/login_record.h"
#include "services/imap/session_context.h"

namespace {

using LoginGetFunction = int (*)(LoginRecord* record);

// The record holds a clear password once LoginGet has filled it.
struct ScopedLoginRecord {
  LoginRecord record;
  ScopedLoginRecord() { std::memset(&record, 0, sizeof record); }
  ~ScopedLoginRecord() { OPENSSL_cleanse(&record, sizeof record); }
};

void writeAuthenticatingLine(const char* name) {
  char loggable[256];
  LoggableName(name, loggable, sizeof loggable);
  WriteDebugLogFormat("Authenticating User:%s using Authentication Provider Credentials\n", loggable);
}

// The query name: mailbox "@" postoffice, or the bare mailbox. False when it
// does not fit the record, which fails the check without asking the provider.
bool formUserName(const char* mailbox, const char* postoffice, LoginRecord& record) {
  std::string name = mailbox;
  if (postoffice[0]) name += std::string("@") + postoffice;
  if (name.size() >= sizeof record.UserName) return false;
  std::memcpy(record.UserName, name.c_str(), name.size() + 1);
  return true;
}

int callLoginGet(const AuthenticationProvider* provider, LoginRecord& record) {
  auto loginGet = reinterpret_cast<LoginGetFunction>(AuthenticationProvider_Function(provider, "LoginGet"));
  if (!loginGet) return 0;
  return loginGet(&record);
}

// False when the text does not fit the field; the field is then empty.
template <size_t N>
bool copyField(char (&field)[N], const char* text) {
  const size_t length = strnlen(text, N);
  if (length >= N) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, text, length + 1);
  return true;
}

}  // namespace

void LoggableName(const char* name, char* out, int size) {
  int used = 0;
  for (const char* p = name; *p && used < size - 1; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    out[used++] = c < 0x20 || c == 0x7F ? '?' : *p;
  }
  out[used] = '\0';
}

int CheckLogin(const AuthenticationProvider* provider, SessionCredentials* credentials) {
  writeAuthenticatingLine(credentials->Mailbox);
  credentials->Result = 0;
  // An empty password never logs anybody in, and an empty name would match
  // every login in the provider.
  if (!credentials->Password[0] || !credentials->Mailbox[0]) return LOGIN_REFUSED;
  ScopedLoginRecord query;
  if (!formUserName(credentials->Mailbox, credentials->Postoffice, query.record)) return LOGIN_REFUSED;
  // A longer password than the record holds would be compared cut short.
  if (!copyField(query.record.Password, credentials->Password)) return LOGIN_REFUSED;
  query.record.Status = -1;
  if (callLoginGet(provider, query.record) != 1) return LOGIN_REFUSED;
  if (query.record.Status != 1) return LOGIN_DISABLED;
  credentials->Flags = 2;
  copyField(credentials->Password, query.record.Password);
  copyField(credentials->Postoffice, query.record.Account);
  if (!credentials->LoginName[0]) {
    copyField(credentials->LoginName, credentials->Mailbox);
    if (char* at = std::strchr(credentials->LoginName, '@')) *at = '\0';
  }
  credentials->Result = 1;
  return LOGIN_ACCEPTED;
}

int LookupLogin(SessionContext* session) {
  SessionCredentials& credentials = session->Credentials;
  writeAuthenticatingLine(credentials.Mailbox);
  if (!credentials.Mailbox[0]) return LOGIN_REFUSED;
  ScopedLoginRecord query;
  if (!formUserName(credentials.Mailbox, session->Postoffice, query.record)) return LOGIN_REFUSED;
  if (!copyField(query.record.Password, credentials.Password)) return LOGIN_REFUSED;
  query.record.Status = -1;
  if (callLoginGet(&IMAPAuthenticationProvider(), query.record) != 1) return LOGIN_REFUSED;
  if (query.record.Status != 1) return LOGIN_DISABLED;
  copyField(credentials.Password, query.record.Password);
  copyField(session->Postoffice, query.record.Account);
  return LOGIN_ACCEPTED;
}
