// The local paths of the login front.
#include "providers/interfaces/logins/login_front.h"

#include <cstring>
#include <string>

#include "common/registry_access.h"
#include "providers/interfaces/logins/front_settings.h"
#include "providers/interfaces/logins/login_counters.h"
#include "providers/interfaces/logins/machine_accounts.h"
#include "providers/interfaces/logins/password_policy.h"
#include "providers/interfaces/logins/record_fields.h"

namespace zv::loginfront {

namespace {

constexpr zv::front::FrontDescription kLoginFront = {
    "ZVAIAU.DLL",
    ZV_ROOT_KEY "\\Providers\\Authentication",
    "Zelvane Authentication Provider",
    true,
};

constinit zv::front::Front loginFront{kLoginFront};

// The result the machine account path answers with.
constexpr int kMachineAccountWithoutLogin = 2;

template <typename Function>
Function backendExport(const char* name) {
  return reinterpret_cast<Function>(loginFront.backendExport(name));
}

// A name without "@" gets the default postoffice when one is set; false when
// the name would not fit in its field.
bool applyDefaultPostoffice(LoginRecord& record) {
  std::string_view userName = FieldText(record.UserName);
  if (userName.find('@') != std::string_view::npos) return true;
  std::string postoffice = DefaultPostoffice();
  if (postoffice.empty()) return true;
  return SetField(record.UserName, std::string(userName) + "@" + postoffice);
}

// Whether the backend knows a login of the record's name, whatever its
// password: failures are counted for known logins only, so a guessed name
// leaves nothing on disk.
bool loginKnown(int (*get)(LoginRecord*), const LoginRecord& record) {
  LoginRecord byName = record;
  std::memset(byName.Password, 0, sizeof byName.Password);
  byName.Status = -1;
  const bool known = get(&byName) == 1;
  explicit_bzero(&byName, sizeof byName);
  return known;
}

}  // namespace

zv::front::Front& LoginFront() { return loginFront; }

int LocalLoginAdd(LoginRecord& record) {
  auto add = backendExport<int (*)(LoginRecord*)>("LoginAdd");
  if (add == nullptr || !PasswordAllowed(record)) return 0;
  return add(&record) == 1 ? 1 : 0;
}

int LocalLoginEdit(LoginRecord& match, LoginRecord& values) {
  auto edit = backendExport<int (*)(LoginRecord*, LoginRecord*)>("LoginEdit");
  if (edit == nullptr || !PasswordAllowed(values)) return 0;
  return edit(&match, &values);
}

int LocalLoginGet(LoginRecord& record) {
  auto get = backendExport<int (*)(LoginRecord*)>("LoginGet");
  if (get == nullptr) return 0;
  // A name cut to fit could be another login's.
  if (!applyDefaultPostoffice(record)) return 0;

  // A look-up comes back with the password filled in: what counts is
  // whether the caller offered one.
  bool offeredPassword = !FieldText(record.Password).empty();
  int result = get(&record);
  bool lockout = Settings().lockoutMode != 0;
  // Locked out: refused whatever the password, and not counted again, so a
  // wrong password does not prolong the lock-out.
  if (lockout && IsLockedOut(record)) return 0;
  switch (result) {
    case 0:
      if (lockout && loginKnown(get, record)) CountFailedLogin(record);
      return 0;
    case 1:
      if (offeredPassword && Settings().trackEvents == 1) RecordLastLogin(record);
      return 1;
    case kMachineAccountWithoutLogin:
      return CreateMachineAccount(record);
    default:
      return result;
  }
}

int LocalLoginFailed(LoginRecord& record) {
  auto get = backendExport<int (*)(LoginRecord*)>("LoginGet");
  if (get == nullptr || !applyDefaultPostoffice(record)) return 0;
  if (Settings().lockoutMode == 0) return 1;
  // Not counted again while locked out, as in LocalLoginGet.
  if (IsLockedOut(record)) return 1;
  if (loginKnown(get, record)) CountFailedLogin(record);
  return 1;
}

}  // namespace zv::loginfront
