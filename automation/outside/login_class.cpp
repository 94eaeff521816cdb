// ZVAOAU.Login over the login front ZVAIAU: find (FindFirstLogin,
// FindNextLogin), get, add and remove with the properties as the record,
// and EditLogin with its nine arguments, which gives the logins matching
// the properties the new values. The front applies its password policy and
// keeps the login counters itself: LoginAttempts, LastAttempt and
// LastSuccessfulLogin are carried by the object for the callers that hand
// them back to EditLogin, which leaves the stored counters as they are.
// GetLogin with an empty Password is the look-up that returns the login;
// with a Password it is the front's login check.
#include <strings.h>

#include <cstddef>

#include "automation/component_exports.h"
#include "automation/outside/record_components.h"
#include "automation/record_class.h"
#include "providers/interfaces/logins/login_record.h"

namespace zv::automation::outside {
namespace {

using Type = Variant::Type;

constexpr const char* kProgIds[] = {"ZVAOAU.Login"};
enum Field : size_t { kUserName, kStatus, kPassword, kAccount, kRights, kDescription };

const RecordClassDescription& loginDescription() {
  static const RecordClassDescription description{
      "ZVAOAU.Login",
      "Login",
      "ZVAIAU.DLL",
      "Login",
      {sizeof(LoginRecord),
       {ZV_RECORD_TEXT(LoginRecord, UserName, "UserName"), ZV_RECORD_INTEGER(LoginRecord, Status, "Status"),
        ZV_RECORD_TEXT(LoginRecord, Password, "Password"), ZV_RECORD_TEXT(LoginRecord, Account, "Account"),
        ZV_RECORD_TEXT(LoginRecord, Rights, "Rights"), ZV_RECORD_TEXT(LoginRecord, Description, "Description")}},
      LongText::Refused,
      false,
      {},
      false,
      {},
  };
  return description;
}

class LoginObject : public RecordObject {
 public:
  using RecordObject::RecordObject;
  int32_t loginAttempts = 0, lastAttempt = 0, lastSuccessfulLogin = 0;
};

LoginObject& self(AutomationObject& o) { return static_cast<LoginObject&>(o); }

Variant editLogin(AutomationObject& o, std::vector<Variant>& args) {
  LoginObject& login = self(o);
  const RecordLayout& layout = login.description().layout;
  FieldValues updated = emptyValues(layout);
  updated[kUserName] = args[0];
  updated[kStatus] = args[1];
  updated[kPassword] = args[2];
  updated[kAccount] = args[3];
  updated[kDescription] = args[4];
  updated[kRights] = args[8];
  if (!login.fits(login.values()) || !login.fits(updated)) return Variant::longValue(0);
  auto function = reinterpret_cast<int (*)(void*, void*)>(login.exportOf("LoginEdit"));
  std::vector<char> match = buildRecord(layout, login.values());
  std::vector<char> replacement = buildRecord(layout, updated);
  int32_t result = function(match.data(), replacement.data());
  if (result != 0) {
    copyBack(layout, replacement, login.values());
    login.loginAttempts = args[5].rawNumber();
    login.lastAttempt = args[6].rawNumber();
    login.lastSuccessfulLogin = args[7].rawNumber();
  }
  return Variant::longValue(result);
}

const MemberTable& loginMembers() {
  static const MemberTable table = [] {
    MemberTable t = standardMembers(loginDescription());
    auto counter = [&t](const char* name, int32_t LoginObject::*member) {
      t.property(
          name, Type::Long, [member](AutomationObject& o) { return Variant::longValue(self(o).*member); },
          [member](AutomationObject& o, const Variant& v) { self(o).*member = v.rawNumber(); });
    };
    counter("LoginAttempts", &LoginObject::loginAttempts);
    counter("LastAttempt", &LoginObject::lastAttempt);
    counter("LastSuccessfulLogin", &LoginObject::lastSuccessfulLogin);
    t.method("EditLogin",
             {{"NewUserName", Type::String, false, false, Variant()},
              {"NewStatus", Type::Long, false, false, Variant()},
              {"NewPassword", Type::String, false, false, Variant()},
              {"NewAccount", Type::String, false, false, Variant()},
              {"NewDescription", Type::String, false, false, Variant()},
              {"NewLoginAttempts", Type::Long, false, false, Variant()},
              {"NewLastAttempt", Type::Long, false, false, Variant()},
              {"NewLastSuccessfulLogin", Type::Long, false, false, Variant()},
              {"NewRights", Type::String, false, false, Variant()}},
             editLogin);
    return t;
  }();
  return table;
}

Dispatch* createObject(const char* progId) {
  if (progId == nullptr || strcasecmp(progId, kProgIds[0]) != 0) return nullptr;
  return newLogin();
}

}  // namespace

Dispatch* newLogin() { return new LoginObject(loginDescription(), loginMembers()); }

}  // namespace zv::automation::outside

ZV_AUTOMATION_COMPONENT(zv::automation::outside::kProgIds, zv::automation::outside::createObject)
