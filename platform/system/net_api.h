// The network management calls the tools make, over the account database
// (accounts.h), on this machine only: a server text that names another
// machine gives ERROR_BAD_NETPATH. This machine is a stand-alone server,
// so there is no domain controller to find.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::system {

// The account record of level 1.
struct UserInfo1 {
  std::string name;
  std::string password;
  uint32_t passwordAge = 0;
  uint32_t privilege = 1;
  std::string homeDir;
  std::string comment;
  uint32_t flags = 0;
  std::string scriptPath;
};

// 0 created, NERR_UserExists (2224) when the user exists, else the failure.
uint32_t NetUserAdd(std::string_view server, const UserInfo1& user);
// Level 1003: an administrative reset of the password.
uint32_t NetUserSetInfo1003(std::string_view server, std::string_view user, std::string_view password);
uint32_t NetUserChangePassword(std::string_view server, std::string_view user, std::string_view oldPassword,
                               std::string_view newPassword);
// NERR_DCNotFound: no domain controller serves this machine.
uint32_t NetGetDCName(std::string_view server, std::string_view domain, std::string& controller);
// One member (a name in any form the look-up takes) into a local group.
uint32_t NetLocalGroupAddMember(std::string_view server, std::string_view group, std::string_view member);

}  // namespace zv::system
