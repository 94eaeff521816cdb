// Windows authentication of logins: a postoffice may let its users log on
// with their account on the machine instead of the password in AUTH.TAB.
// Here the machine's own accounts are checked through PAM (system_logon.h);
// a domain controller has no counterpart, so whatever needs one reports it
// as not available.
//
// Options (read from the option files, "1" switches on):
//   AUTH       WindowsAuthenticationEnabled     allowed at all
//   postoffice WindowsAuthenticationEnabled     this postoffice checks passwords so
//   postoffice ForceValidWindowsCredentials     a refused password is not tried on the table
//   postoffice AllowIntegratedPasswordChanges   a password change changes the account's too
//   postoffice UPNEnabled, MappedDomainEnabled, MappedDomain   the logon name (below)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "providers/interfaces/logins/login_record.h"

namespace zv::logins {

// The logon name and domain for user (the login name before "@") of a
// postoffice, from the postoffice's options:
//   MappedDomainEnabled UPNEnabled   name                   domain
//   1                   1            user@MappedDomain      (empty)
//   1                   other        user                   MappedDomain
//   other               1            user@postoffice        (empty)
//   other               other        user                   postoffice
struct LogonName {
  std::string name;
  std::string domain;
};
LogonName LogonNameFor(std::string_view user, std::string_view postoffice);

enum class SystemCheck {
  NotApplied,      // Windows authentication does not apply: the table decides
  Accepted,        // the account accepted the password
  Refused,         // refused; the table's password may still match
  RefusedForGood,  // refused, and the postoffice forces valid credentials
};

// The first part of LoginGet; only for a query with a password. When the
// query has no Account and the check applies, the postoffice taken from the
// user name is written into the record's Account.
SystemCheck CheckSystemPassword(LoginRecord& record);

// The event of a logon refused for a missing privilege (error 1314), when
// `Log Auth Failures` is on and name and domain are together shorter than
// 800 characters; other errors are not reported.
void ReportSystemLogonFailure(const LogonName& logon, uint32_t error);

// The password change of LoginEdit for an edit of query to newPassword: when
// the query's postoffice allows integrated password changes, the account's
// password is changed first. True when nothing had to change or the change
// worked.
bool ChangeIntegratedPassword(const LoginRecord& query, std::string_view newPassword);

// `Log Auth Failures` (default 1), read when the backend is loaded.
void LoadSystemCheckSettings();

}  // namespace zv::logins
