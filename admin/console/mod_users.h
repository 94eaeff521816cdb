// modUsers: the accounts an administrator can give mailboxes, read on the
// console's own machine. Here the accounts are this machine's: the passwd
// database (getpwent), regular accounts only, those whose user id lies from
// UID_MIN to UID_MAX of /etc/login.defs (1000 and 60000 when absent).
// ZELVANE_PASSWD names a passwd-format file read instead of the database,
// ZELVANE_LOGIN_DEFS another login.defs (test installations use both).
//
//   GetDomainUsers        by "User Import Source" (DWORD under the root key
//                         of this machine, default 0): 0 the directory road,
//                         any other value the network road
//   GetDomainUsersADSI    the directory road: "Administrator" and "Admin"
//                         (exactly) left out; nothing found shows "Could not
//                         retrieve user list for domain <name>" (information,
//                         "Warning") and gives the empty list
//   GetDomainUsersNetAPI  the network road: every account; a group lists its
//                         members; a failure shows "Error:<code>: Could not
//                         retrieve users from domain <server>" (exclamation,
//                         "Error") and gives what was read
// server is "\\<name>"; only this machine's name (or "localhost") has
// accounts here: another name is a network path that cannot be found.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::console {

class Ui;

namespace modUsers {

std::vector<std::string> GetDomainUsers(Ui& ui, const std::string& server, const std::string& group);
std::vector<std::string> GetDomainUsersADSI(Ui& ui, const std::string& server);
std::vector<std::string> GetDomainUsersNetAPI(Ui& ui, const std::string& server, const std::string& group);

// "User Import Source" of this machine.
int32_t UserImportSource();

// The regular accounts of this machine in the order of the database; 0, or
// the Win32 code of a source that cannot be read (the names read stay).
uint32_t LocalAccounts(std::vector<std::string>& names, const std::string& group = "");

}  // namespace modUsers
}  // namespace zv::console
