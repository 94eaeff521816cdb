// The outside programs the tools run, as stand-ins over this machine's
// stores. Each takes its arguments (argv without the program's name),
// reads what it asks on input, and writes what it tells on output; the
// result is its exit code.
//
//   cacls FILE [/T] [/E] [/C] [/G user:perm ...] [/R user ...]
//         [/P user:perm ...] [/D user ...]
//     perm: N none, R read, W write, C change, F full control. FILE may
//     hold wildcards in its last part; /T also every item below a folder.
//     Without /E the access list is replaced (and stops inheriting) once
//     "Are you sure (Y/N)?" was answered Y. FILE alone lists the entries.
//   net LOCALGROUP [GROUP [/ADD|/DELETE ACCOUNT ...]]
//   setacl OBJECT /registry /grant ACCOUNT /read|/write|/full
//   setacl OBJECT /registry /revoke ACCOUNT
//     OBJECT: "\\<this computer>\MACHINE\<key>" (needs the RemoteRegistry
//     service running) or "MACHINE\<key>".
//   zvsetpriv ACCOUNT RIGHT   grants a right or privilege (exit 0).
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zv::system {

int caclsProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int netProgram(const std::vector<std::string>& args, std::ostream& out);
int setAclProgram(const std::vector<std::string>& args, std::ostream& out);
int setPrivProgram(const std::vector<std::string>& args, std::ostream& out);

// Exit codes of the stand-ins beyond 0.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitNotFound = 2;
inline constexpr int kExitUnknownRight = 3;
inline constexpr int kExitAccessDenied = 5;
inline constexpr int kExitUsage = 87;

}  // namespace zv::system
