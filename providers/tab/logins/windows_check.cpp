// The Windows check of LoginGet and the password change of LoginEdit.
#include "providers/tab/logins/windows_check.h"

#include <atomic>

#include "common/event_report.h"
#include "common/settings/tables/authentication.h"
#include "platform/paths.h"
#include "providers/interfaces/logins/system_logon.h"
#include "providers/tab/logins/login_line.h"
#include "providers/tab/logins/option_reader.h"

namespace zv::logins {

namespace {

constexpr size_t kReportedNameLimit = 800;
// The domain that names the machine itself; any other needs a domain controller.
constexpr std::string_view kLocalDomain = ".";

std::atomic<bool> logAuthFailures{true};

bool postofficeOption(std::string_view postoffice, std::string_view name) {
  return OptionIsOn(OptionScope::Postoffice, postoffice, name);
}

}  // namespace

void LoadSystemCheckSettings() {
  logAuthFailures.store(zv::settings::readNumber(zv::settings::authentication::LogAuthFailures) != 0);
}

LogonName LogonNameFor(std::string_view user, std::string_view postoffice) {
  bool mapped = postofficeOption(postoffice, "MappedDomainEnabled");
  bool principal = postofficeOption(postoffice, "UPNEnabled");
  std::string mappedDomain =
      mapped ? ReadOption(OptionScope::Postoffice, postoffice, "MappedDomain").value_or("") : std::string();
  std::string domain = mapped ? mappedDomain : std::string(postoffice);
  if (principal) return {std::string(user) + "@" + domain, std::string()};
  return {std::string(user), domain};
}

void ReportSystemLogonFailure(const LogonName& logon, uint32_t error) {
  if (!logAuthFailures.load() || error != kPrivilegeNotHeld) return;
  if (logon.name.size() + logon.domain.size() >= kReportedNameLimit) return;
  std::string text = "Windows Authentication for User (" + logon.name + ") on Domain (" + logon.domain +
                     ") failed with error (1314): A required privilege is not held by the client. SE_TCB_NAME "
                     "and SE_CHANGE_NOTIFY_NAME rights may be required.";
  zv::path::setLastError(error);
  ReportEventLog(EVENTLOG_INFORMATION_TYPE_CODE, "Zelvane", "TD", ZV_EVENT_GENERAL, text.c_str());
}

SystemCheck CheckSystemPassword(LoginRecord& record) {
  std::string_view password = FieldText(record.Password);
  if (password.empty()) return SystemCheck::NotApplied;
  if (!OptionIsOn(OptionScope::System, "AUTH", "WindowsAuthenticationEnabled")) return SystemCheck::NotApplied;

  std::string userName(FieldText(record.UserName));
  std::string postoffice(FieldText(record.Account));
  bool fromUserName = postoffice.empty();
  if (fromUserName) postoffice = DomainPart(userName);
  // An invalid name has no option file, so the check does not apply to it.
  if (postoffice.empty() || !postofficeOption(postoffice, "WindowsAuthenticationEnabled"))
    return SystemCheck::NotApplied;
  if (fromUserName) SetField(record.Account, postoffice);

  LogonName logon = LogonNameFor(UserPart(userName), postoffice);
  // The domain only chooses a domain controller, which does not exist here:
  // the name is checked against the machine's accounts.
  uint32_t result = SystemLogon(logon.name, password);
  if (result == kLogonAccepted) return SystemCheck::Accepted;
  ReportSystemLogonFailure(logon, result);
  return postofficeOption(postoffice, "ForceValidWindowsCredentials") ? SystemCheck::RefusedForGood
                                                                       : SystemCheck::Refused;
}

bool ChangeIntegratedPassword(const LoginRecord& query, std::string_view newPassword) {
  std::string_view postoffice = FieldText(query.Account);
  if (postoffice.empty() || !postofficeOption(postoffice, "AllowIntegratedPasswordChanges")) return true;
  std::string_view oldPassword = FieldText(query.Password);
  // An edit that keeps the password, or clears it, leaves the account's alone.
  if (newPassword.empty() || newPassword == oldPassword) return true;
  LogonName logon = LogonNameFor(UserPart(FieldText(query.UserName)), postoffice);
  // Any other domain needs its domain controller, which is not available.
  if (logon.domain != kLocalDomain) return false;
  return ChangeSystemPassword(logon.name, oldPassword, newPassword);
}

}  // namespace zv::logins
