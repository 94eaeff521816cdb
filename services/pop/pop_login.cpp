// The POP3 access rules and logins.
#include "services/pop/pop_login.h"
#include "services/pop/pop_dispatcher.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/buffers.h"
#include "platform/loader.h"
#include "providers/interfaces/logins/login_record.h"
#include "providers/interfaces/pop_access/pop_access_records.h"
#include "services/framework/login_query.h"
#include "services/framework/provider_loading.h"
#include "services/framework/service_access.h"
#include "services/pop/pop_before_smtp.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_context.h"
#include "services/pop/pop_session.h"
#include "services/pop/pop_settings.h"
#include "store/api/mail_layout.h"

namespace zv::pop {

using namespace zv::runtime;
using namespace zv::svc;

namespace {

using POPAccessFindFirstFunction = int (*)(POPAccessRecord* record);

// Checks connecting clients against the access rules and turns user names into logins. For PASS
// and APOP, composeKey builds the provider's key from the name and completeLogin runs the shared
// checks, writing the session's postoffice, mailbox and folder only after the last of them passed.
// AUTH takes a shorter way through LookupAuthLogin, which swaps the session's password for the
// stored one. For APOP a found login is not yet a good one: the caller still has to compare the
// digest, then record the client or report the failure.
constexpr int kPartLength = 99;
// Limits the keys joined here from two pieces. Two parts of 99 characters and an "@" would make
// 199, so a joined key can be cut even when both parts fit.
constexpr int kKeyLength = 127;

int queryLogin(const std::string& key, const char* password, LoginAnswer& answer) {
  return POP3Context().service.lookupLogin(key, password, answer);
}

std::string bounded(std::string_view text, size_t limit) { return std::string(text.substr(0, limit)); }

// The login key and, when the name was split here, the mailbox and
// postoffice parts (steps 1 to 3 of a PASS or APOP login).
struct LoginKey {
  // The key is what the provider is asked for; mailbox and postoffice name the folder. The two
  // parts are filled only when split is true, otherwise splitKey must derive them from the key
  // first.
  std::string key;
  std::string mailbox;
  std::string postoffice;
  bool split = false;
};

LoginKey composeKey(const char* userName, const POP3Session* session) {
  LoginKey k;
  const std::string user = userName ? userName : "";
  char part[kPartLength + 2] = "";
  if (user.find('@') != std::string::npos) {
    GetDelimitedToken(user.c_str(), '@', 1, part, kPartLength);
    k.mailbox = part;
    part[0] = '\0';
    // Part 2 ends at the next "@": "a@b@c" gives mailbox "a" and postoffice "b", while the key
    // keeps the whole name. That key is not cut here; completeLogin refuses it if it does not fit.
    GetDelimitedToken(user.c_str(), '@', 2, part, kPartLength);
    k.postoffice = part;
    k.key = user;
    k.split = true;
    return k;
  }
  char alternates[64] = "";
  GetAlternateAtCharacters(alternates, sizeof alternates);
  // The order of the configured characters decides, not their place in the name. With alternates
  // "%#", the name "a#b%c" splits at "%" into "a#b" and "c", giving the key "a#b@c".
  for (const char* c = alternates; *c; ++c) {
    const size_t at = user.find(*c);
    if (at == std::string::npos) continue;
    k.mailbox = bounded(std::string_view(user).substr(0, at), kPartLength);
    k.postoffice = bounded(std::string_view(user).substr(at + 1), kPartLength);
    k.key = bounded(k.mailbox + "@" + k.postoffice, kKeyLength);
    k.split = true;
    return k;
  }
  if (POP3Context().settings.AccountBindingMode != 0 && session->Postoffice[0])
    k.key = bounded(user + "@" + session->Postoffice, kKeyLength);
  else
    k.key = user;
  return k;
}

// Completes a key that composeKey left whole. Without an "@" the find gives npos, so the entire
// key becomes the mailbox and the postoffice stays empty.
void splitKey(LoginKey& k) {
  if (k.split) return;
  const size_t at = k.key.find('@');
  k.mailbox = bounded(std::string_view(k.key).substr(0, at), kPartLength);
  k.postoffice = at == std::string::npos ? std::string() : bounded(std::string_view(k.key).substr(at + 1), kPartLength);
}

// Steps 4 to 8 shared by PASS and APOP; the found login is left in login.
int completeLogin(const char* userName, LoginKey& k, const char* password, LoginAnswer& login, char* folder,
                  POP3Session* session, bool byDigest) {
  // Refusals name the user as the logs may show a name not yet logged in.
  const std::string shown = LoggableUserName(userName ? userName : "");
  const char* user = shown.c_str();
  if (!FitsLoginKey(k.key)) {
    POP3Context().service.debugFormat(byDigest ? "User %s tried to log in, but not a valid username\n"
                                 : "User %s tried to log in, but not a valid username/password combination\n",
                        user);
    return 0;
  }
  // APOP passes an empty password here because the client sent only a digest, so acceptance then
  // means no more than that the login exists and is enabled.
  const int found = queryLogin(k.key, password, login);
  if (found == LOGIN_REFUSED) {
    POP3Context().service.debugFormat(byDigest ? "User %s tried to log in, but not a valid username\n"
                                 : "User %s tried to log in, but not a valid username/password combination\n",
                        user);
    return 0;
  }
  if (found != LOGIN_ACCEPTED) {
    POP3Context().service.debugFormat(byDigest ? "User %s tried to log into disabled mailbox\n"
                                 : "User %s tried to log into disabled account\n",
                        user);
    return 0;
  }
  // The digest is checked against the stored password; with none stored, a match would prove
  // nothing.
  if (byDigest && login.StoredPassword.empty()) {
    POP3Context().service.debugFormat("User %s tried to log in, but the login has no password\n", user);
    return 0;
  }
  splitKey(k);
  // Access is looked up under the account the provider returned, which need not equal the
  // postoffice taken from the name. The folder and the session below use the name's part.
  if (!CheckServiceAccess(login.Account.c_str(), k.mailbox.c_str(), "POP")) {
    POP3Context().service.debugFormat("User %s tried to log in, but service disabled for mailbox\n", user);
    return 0;
  }
  char mailboxFolder[1024];
  if (!FormMailboxFolder(k.postoffice.c_str(), k.mailbox.c_str(), mailboxFolder, sizeof mailboxFolder)) {
    POP3Context().service.debugFormat("User %s tried to log in, but the mailbox name is not a usable folder name\n", user);
    return 0;
  }
  POP3Context().service.debugFormat("User %s logged on\n", userName ? userName : "");
  // The session changes only from here on, so a refused login leaves its postoffice, mailbox and
  // folder as they were.
  SafeStrCopy(session->Postoffice, k.postoffice.c_str(), sizeof session->Postoffice);
  SafeStrCopy(session->LoginMailbox, k.mailbox.c_str(), sizeof session->LoginMailbox);
  // The size is that of the session's field, so any buffer passed as folder must be at least as
  // large.
  SafeStrCopy(folder, mailboxFolder, sizeof session->MailboxFolder);
  // An APOP login is only good once its digest matched: its caller records it.
  if (!byDigest) RecordPOPBeforeSMTP(session->ClientAddress);
  return 1;
}

}  // namespace

// out needs maximumLength + 1 bytes for the terminator; a negative maximum counts as 0 and gives
// an empty string. For "a@b", part 1 is "a", part 2 is "b", and part 3 is "b" again because the
// search stops at the last delimiter.
int GetDelimitedToken(const char* text, char delimiter, int n, char* out, int maximumLength) {
  if (!text || !out) return 0;
  const std::string_view s = text;
  if (s.find(delimiter) == std::string_view::npos) {
    if (n > 1) return 0;
    const std::string part = bounded(s, static_cast<size_t>(maximumLength < 0 ? 0 : maximumLength));
    std::memcpy(out, part.c_str(), part.size() + 1);
    return 1;
  }
  size_t start = 0;
  for (int i = 1; i < n; ++i) {
    const size_t next = s.find(delimiter, start);
    if (next == std::string_view::npos) break;  // beyond the last: the last part
    start = next + 1;
  }
  const size_t end = s.find(delimiter, start);
  const std::string part =
      bounded(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start),
              static_cast<size_t>(maximumLength < 0 ? 0 : maximumLength));
  std::memcpy(out, part.c_str(), part.size() + 1);
  return 1;
}

bool FormMailboxFolder(const char* postoffice, const char* mailbox, char* folder, int folderSize) {
  folder[0] = '\0';
  const std::string inbox =
      zv::store::MailLayout(POP3Context().settings.MailRoot).mailboxFolder(postoffice ? postoffice : "", mailbox ? mailbox : "", "Inbox");
  // A path that is too long is refused, not cut, since a shortened path would name another folder.
  // With 1024 bytes, 1023 characters fit and 1024 do not.
  if (inbox.empty() || inbox.size() >= static_cast<size_t>(folderSize)) return false;
  std::memcpy(folder, inbox.c_str(), inbox.size() + 1);
  return true;
}

// The provider's answer is read against the default authorization, which is also sent along in
// Mode. Result 1 admits the client only when the default is 0, -1 never admits, and other results
// admit only when the default is not 0.
int CheckPOPAccess(const char* clientAddress, const char* accessRight) {
  const uint32_t defaultAccess = GetDefaultAccessAuthorization();
  void* accessProvider = POP3Context().accessProvider;
  auto findFirst = accessProvider ? reinterpret_cast<POPAccessFindFirstFunction>(
                                        zv::loader::symbol(accessProvider, "POPAccessFindFirst"))
                                      : nullptr;
  // Without the rules nobody is let in: the rules cannot be told apart
  // from their absence.
  if (!findFirst) return 0;
  POPAccessRecord query{};
  query.Mode = static_cast<int32_t>(defaultAccess);
  SafeStrCopy(query.AddressMask, clientAddress ? clientAddress : "", sizeof query.AddressMask);
  query.Status = -1;
  SafeStrCopy(query.AccessRight, accessRight ? accessRight : "", sizeof query.AccessRight);
  const int result = findFirst(&query);
  if (result == -1) return 0;
  if (result == 1) return defaultAccess == 0 ? 1 : 0;
  return defaultAccess != 0 ? 1 : 0;
}

int CheckPOP3Login(const char* userName, const char* password, char* folder, POP3Session* session) {
  // Must come before the lookup: an empty password is how GetAPOPLogin asks for a login without
  // proving it, so a PASS without one must not reach completeLogin.
  if (!password || !password[0]) return 0;
  if (!FitsLoginPassword(password)) {
    POP3Context().service.debugFormat("User %s tried to log in, but not a valid username/password combination\n",
                        LoggableUserName(userName ? userName : "").c_str());
    return 0;
  }
  LoginKey key = composeKey(userName, session);
  LoginAnswer login;
  return completeLogin(userName, key, password, login, folder, session, false);
}

// On success the session already holds the new postoffice and mailbox although the digest is still
// unchecked. storedPassword is written only on success and must hold as much as
// LoginRecord::Password.
int GetAPOPLogin(const char* userName, char* storedPassword, char* folder, POP3Session* session) {
  LoginKey key = composeKey(userName, session);
  LoginAnswer login;
  if (!completeLogin(userName, key, "", login, folder, session, true)) return 0;
  SafeStrCopy(storedPassword, login.StoredPassword.c_str(), sizeof(LoginRecord::Password));
  return 1;
}

// Uses the postoffice the session has now. A successful LookupAuthLogin replaces it with the
// provider's account, so a key needed for a later failure report has to be taken before that
// lookup.
std::string AuthLoginKey(const POP3Session* session) {
  return session->Postoffice[0] ? bounded(std::string(session->AuthUser) + "@" + session->Postoffice, kKeyLength)
                                : std::string(session->AuthUser);
}

void ReportFailedKey(const std::string& key) { ReportFailedLogin(&POP3Context().service.authentication(), key); }

void ReportFailedAPOPLogin(const char* userName, const POP3Session* session) {
  ReportFailedKey(composeKey(userName, session).key);
}

// Password serves both ways: it goes in as the value to look up and comes back as the stored
// password. Neither field is touched unless the login is accepted and has a stored password.
// LoginMailbox and the mailbox folder are not set here.
int LookupAuthLogin(POP3Session* session) {
  const svc::ServiceContext& service = session->Service->service;
  service.debugFormat("Authenticating User:%s using Authentication Provider Credentials\n", session->AuthUser);
  const std::string key = AuthLoginKey(session);
  LoginAnswer login;
  const int found = service.lookupLogin(key, session->Password, login);
  if (found != LOGIN_ACCEPTED) return found;
  if (login.StoredPassword.empty()) return 0;
  SafeStrCopy(session->Password, login.StoredPassword.c_str(), sizeof session->Password);
  SafeStrCopy(session->Postoffice, login.Account.c_str(), sizeof session->Postoffice);
  return 1;
}

}  // namespace zv::pop
