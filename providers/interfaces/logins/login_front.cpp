// The local paths of the login front.
#include "providers/interfaces/logins/login_front.h"

#include <string>

#include "common/sysutil.h"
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
      if (lockout) CountFailedLogin(record);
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

}  // namespace zv::loginfront
