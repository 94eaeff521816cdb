// ZVAIAU, the login front: the local paths of its exports, which add the
// login policies to the backend's operations. The exports themselves
// (login_front_exports.cpp) decide per call between these, the selected
// remote host, and 0 for an unreachable host; a call carried out on a
// remote host gets the policies from the front on that host.
#pragma once

#include "providers/interfaces/front_frame.h"
#include "providers/interfaces/logins/login_record.h"

namespace zv::loginfront {

zv::front::Front& LoginFront();

// The backend's LoginAdd when the password policy lets the password pass; 1
// only when the backend returned 1.
int LocalLoginAdd(LoginRecord& record);
// The backend's LoginEdit when the policy lets the new password pass.
int LocalLoginEdit(LoginRecord& match, LoginRecord& values);
// A login: the default postoffice, the backend's LoginGet, the lock-out, the
// failure count or the last login time, and for a machine account that the
// backend knows only from the machine (result 2) its login, mailbox and
// address maps.
int LocalLoginGet(LoginRecord& record);
// A failed login that the service decided itself (a digest or a challenge
// answer that did not match the stored password): counted like a wrong
// password of LoginGet when the login exists. 1 unless there is no backend.
int LocalLoginFailed(LoginRecord& record);

}  // namespace zv::loginfront
