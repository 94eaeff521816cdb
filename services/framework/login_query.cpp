// LoginGet queries.
#include "services/framework/login_query.h"

#include <openssl/crypto.h>

#include <cstring>

#include "providers/interfaces/logins/login_record.h"
#include "services/framework/provider_loading.h"

namespace zv::svc {

using namespace zv::runtime;


namespace {

using LoginGetFunction = int (*)(LoginRecord* record);

// Zeroed at the start, so unset fields read as empty, and wiped on every way out of the scope.
// OPENSSL_cleanse is used because a plain memset before destruction may be optimized away.
struct WipedLoginRecord {
  LoginRecord record;
  WipedLoginRecord() { std::memset(&record, 0, sizeof record); }
  ~WipedLoginRecord() { OPENSSL_cleanse(&record, sizeof record); }
};

}  // namespace

LoginAnswer::~LoginAnswer() {
  if (!StoredPassword.empty()) OPENSSL_cleanse(StoredPassword.data(), StoredPassword.size());
}

// Strictly less, which leaves room for the terminating NUL.
bool FitsLoginKey(const std::string& key) { return key.size() < sizeof(LoginRecord::UserName); }

bool FitsLoginPassword(const char* password) {
  // strnlen reads no further than the field's size, however long the text is. A null password
  // fits, since none is copied.
  return !password || strnlen(password, sizeof(LoginRecord::Password)) < sizeof(LoginRecord::Password);
}

int QueryLogin(const AuthenticationProvider* provider, const std::string& key, const char* password,
               LoginAnswer& answer) {
  // Must come before the copies below, which have no bounds of their own.
  if (!FitsLoginKey(key) || !FitsLoginPassword(password)) return LOGIN_REFUSED;
  WipedLoginRecord query;
  std::memcpy(query.record.UserName, key.c_str(), key.size() + 1);
  if (password) std::memcpy(query.record.Password, password, std::strlen(password) + 1);
  // A provider that returns 1 without setting Status therefore gives LOGIN_DISABLED, not an
  // accepted login.
  query.record.Status = -1;
  auto loginGet = reinterpret_cast<LoginGetFunction>(AuthenticationProvider_Function(provider, "LoginGet"));
  if (!loginGet || loginGet(&query.record) != 1) return LOGIN_REFUSED;
  if (query.record.Status != 1) return LOGIN_DISABLED;
  // The strings below are read up to a NUL, so one is forced after the provider has written the
  // fields. answer is filled only on this accepted path.
  query.record.Password[sizeof query.record.Password - 1] = '\0';
  query.record.Account[sizeof query.record.Account - 1] = '\0';
  answer.StoredPassword = query.record.Password;
  answer.Account = query.record.Account;
  return LOGIN_ACCEPTED;
}

void ReportFailedLogin(const AuthenticationProvider* provider, const std::string& key) {
  if (!FitsLoginKey(key)) return;
  WipedLoginRecord failed;
  std::memcpy(failed.record.UserName, key.c_str(), key.size() + 1);
  failed.record.Status = -1;
  auto loginFailed = reinterpret_cast<LoginGetFunction>(AuthenticationProvider_Function(provider, "LoginFailed"));
  // The result is ignored, and a provider without this function is simply not told.
  if (loginFailed) loginFailed(&failed.record);
}

}  // namespace zv::svc
