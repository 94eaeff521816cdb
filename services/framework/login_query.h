// The login check every protocol service makes: the authentication front's
// LoginGet (bound by name at each call) asked for one login key, with the
// password the client gave or none (the mechanisms that need the stored
// password). The record, which holds a clear password once LoginGet filled
// it, is wiped after use; a key or password too long for its field is
// refused, never cut to fit (a prefix must not stand for the whole).
#pragma once

#include <string>

namespace zv::svc {

struct AuthenticationProvider;

constexpr int LOGIN_REFUSED = 0;   // no such login, or a wrong password
constexpr int LOGIN_ACCEPTED = 1;
constexpr int LOGIN_DISABLED = 2;  // found, but its status is not 1

// What an accepted login hands back; wiped when it goes.
struct LoginAnswer {
  std::string StoredPassword;
  std::string Account;  // the postoffice of the login
  LoginAnswer() = default;
  LoginAnswer(const LoginAnswer&) = delete;
  LoginAnswer& operator=(const LoginAnswer&) = delete;
  ~LoginAnswer();
};

// The key is mailbox "@" postoffice or a bare mailbox.
int QueryLogin(const AuthenticationProvider* provider, const std::string& key, const char* password,
               LoginAnswer& answer);

// Tells the authentication front that a login the service checked itself
// (CRAM-MD5, APOP, NTLM: the stored password did not give the client's
// answer) failed, so that it counts towards lock-out like a wrong password.
void ReportFailedLogin(const AuthenticationProvider* provider, const std::string& key);

// True when a text fits the login record's key or password field.
bool FitsLoginKey(const std::string& key);
bool FitsLoginPassword(const char* password);

}  // namespace zv::svc
