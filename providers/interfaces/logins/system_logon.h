// Logons against the machine's own accounts, through PAM: the stand-in for
// the network logon and password change that the login backend asks of the
// operating system. The PAM service is the `PAM Service` value under
// Providers\Authentication ("zelvane" when missing; without a file of that
// name in /etc/pam.d, PAM uses its "other" service).
//
// A logon runs authentication and the account check (an expired or locked
// account is refused as a wrong password is). Results are Windows codes, as
// the callers branch on them. Passwords are never logged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::logins {

inline constexpr uint32_t kLogonAccepted = 0;
inline constexpr uint32_t kPrivilegeNotHeld = 1314;  // the process may not check this account
inline constexpr uint32_t kLogonFailure = 1326;      // unknown name or wrong password

std::string PamServiceName();

uint32_t SystemLogon(std::string_view name, std::string_view password);

// Changes the account's password. With an old password the user is first
// logged on with it; without one the password is set directly, which only a
// process with the right to reset passwords (root) can do. True when changed.
bool ChangeSystemPassword(std::string_view name, std::string_view oldPassword, std::string_view newPassword);

}  // namespace zv::logins
