// What the login front keeps about logins, as mailbox options through
// ZVAISO (query "<postoffice>/<user>", user = the login name before "@"):
//   Auth-Failure-Count  "<time>:<count>": the Unix time of the first failed
//                       login counted in the current hour, and the count
//   Last-Login-System   "<time>": the last successful login (Auth Track Events)
// The limit of failures comes from `Auth Lockout Mode`: mode 1 the fixed
// `Auth Lockout Value`; mode 2 the postoffice's options
// Auth-Failure-CountEnabled ("1": the postoffice sets a limit) and
// Auth-Failure-Count (the limit; none set means no limit). A login is locked
// out while the count of the current hour has reached the limit; the hour
// runs from the first counted failure, and a successful login does not reset
// it. Names that are not valid path components are neither checked nor counted.
#pragma once

#include <cstdint>

#include "providers/interfaces/logins/login_record.h"

namespace zv::loginfront {

inline constexpr int64_t kLockoutWindowSeconds = 3600;

// Sets the record's Account to the name's text after "@" when it has one,
// then tells whether the login is locked out.
bool IsLockedOut(LoginRecord& record);
// Counts one failed login of the record's name (nothing without a limit).
void CountFailedLogin(LoginRecord& record);
// Keeps the time of a successful login.
void RecordLastLogin(const LoginRecord& record);

}  // namespace zv::loginfront
