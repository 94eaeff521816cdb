// The minimal password policy of LoginAdd and LoginEdit, on when `Auth Policy
// Status` is not 0: a password is refused when it contains "password" in any
// case, has 6 characters or fewer, or contains the record's Account (the
// postoffice) in any case.
#pragma once

#include "providers/interfaces/logins/login_record.h"

namespace zv::loginfront {

// True when the record's password passes (always, with the policy off).
bool PasswordAllowed(const LoginRecord& record);

}  // namespace zv::loginfront
