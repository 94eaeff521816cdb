// Provisioning a machine account on its first login: when the backend's
// LoginGet answers 2 (the machine accepted the password, AUTH.TAB has no
// line) and the postoffice named after the "@" has the option
// WindowsAccountAutoCreation "1", the front adds
//   the login      Status 1, Rights "USER", a random table password (the
//                  user goes on logging in with the machine's password; the
//                  machine's password is never copied into the table),
//   the mailbox    through ZVAIPO: Status 1, no size limit, no redirection,
//   address maps   "[SMTP:<user>@<domain>]" -> "[SF:<postoffice>/<user>]" for
//                  each SMTP domain of the postoffice, scope empty, status 1.
#pragma once

#include "providers/interfaces/logins/login_record.h"

namespace zv::loginfront {

// 1 when the mailbox was made (or ZVAIPO is not there to make it); 0 when
// the name has no "@", the postoffice does not create accounts, or the
// mailbox could not be added. The record gets Status 1 and Rights "USER" and
// keeps the password it came with.
int CreateMachineAccount(LoginRecord& record);

}  // namespace zv::loginfront
