// The account database of this machine: local users and groups, each with
// a SID S-1-5-21-<machine>-<RID> (the machine part random per
// installation), the built-in groups (S-1-5-32-544 Administrators,
// S-1-5-32-545 Users, ...; IIS_WPG is a machine group), group membership,
// rights and privileges, and salted password hashes (PBKDF2-SHA256; a
// password is never kept in any other form). Names are unique among users
// and groups together and compared without regard to case.
//
// The results are the status codes of the network management and account
// functions of the system the suite came from (0 done; 2224 the user
// exists ...), so their callers branch as they did there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/sid.h"

namespace zv::system {

// Status codes.
inline constexpr uint32_t NERR_Success = 0;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_BAD_NETPATH = 53;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_INVALID_PASSWORD = 86;
inline constexpr uint32_t ERROR_NO_SUCH_PRIVILEGE = 1313;
inline constexpr uint32_t ERROR_INVALID_ACCOUNT_NAME = 1315;
inline constexpr uint32_t ERROR_NONE_MAPPED = 1332;
inline constexpr uint32_t ERROR_NO_SUCH_ALIAS = 1376;
inline constexpr uint32_t ERROR_MEMBER_IN_ALIAS = 1378;
inline constexpr uint32_t ERROR_ALIAS_EXISTS = 1379;
inline constexpr uint32_t ERROR_NO_SUCH_MEMBER = 1387;
inline constexpr uint32_t ERROR_RPC_SERVER_UNAVAILABLE = 1722;
inline constexpr uint32_t NERR_BadUsername = 2202;
inline constexpr uint32_t NERR_UserNotFound = 2221;
inline constexpr uint32_t NERR_GroupExists = 2223;
inline constexpr uint32_t NERR_UserExists = 2224;
inline constexpr uint32_t NERR_DCNotFound = 2453;

// Account flags.
inline constexpr uint32_t UF_SCRIPT = 0x1;
inline constexpr uint32_t UF_ACCOUNTDISABLE = 0x2;
inline constexpr uint32_t UF_NORMAL_ACCOUNT = 0x200;
inline constexpr uint32_t UF_DONT_EXPIRE_PASSWD = 0x10000;

struct Account {
  std::string name;     // as created
  bool isGroup = false;
  std::string sid;
  std::string domain;   // the computer's name, or BUILTIN for the built-in groups
  std::string comment;
  uint32_t flags = 0;
  bool builtin = false;
};

// An account as the lookup functions give it: database accounts, the
// well-known identifiers and the machine's own domain SID.
struct AccountName {
  std::string sid;
  std::string domain;
  std::string name;
  SidUse use = SidUse::Unknown;
};

// The machine's SID, "S-1-5-21-<a>-<b>-<c>".
std::string machineSid();

// ---- accounts
std::optional<Account> findAccount(std::string_view name);
std::optional<Account> findAccountBySid(std::string_view sid);
// Users first, then groups, each by name.
std::vector<Account> listAccounts();
// 0, NERR_UserExists (a user of that name), NERR_GroupExists (a group of
// that name), NERR_BadUsername (empty, too long or a character the system
// refuses).
uint32_t addUser(std::string_view name, std::string_view password, std::string_view comment, uint32_t flags);
// 0, ERROR_ALIAS_EXISTS, ERROR_INVALID_ACCOUNT_NAME.
uint32_t addGroup(std::string_view name, std::string_view comment);
// 0 or NERR_UserNotFound.
uint32_t deleteAccount(std::string_view name);
// An administrative reset: 0 or NERR_UserNotFound.
uint32_t setPassword(std::string_view user, std::string_view password);
// 0, NERR_UserNotFound, ERROR_INVALID_PASSWORD (the old one is wrong).
uint32_t changePassword(std::string_view user, std::string_view oldPassword, std::string_view newPassword);
// True when the user exists, is not disabled and the password matches.
bool checkPassword(std::string_view user, std::string_view password);

// ---- membership (members are SIDs; a member may be a well-known one)
// 0, ERROR_NO_SUCH_ALIAS, ERROR_NO_SUCH_MEMBER, ERROR_MEMBER_IN_ALIAS.
uint32_t addGroupMember(std::string_view group, std::string_view member);
uint32_t removeGroupMember(std::string_view group, std::string_view member);
// Names of the groups the account belongs to, by name.
std::vector<std::string> groupsOf(std::string_view sid);
// Names of a group's members (DOMAIN\NAME for those outside the database).
std::vector<std::string> membersOf(std::string_view groupSid);

// ---- rights and privileges
// Whether the system knows a right or privilege of that name.
bool isKnownRight(std::string_view right);
// 0, ERROR_NO_SUCH_PRIVILEGE. Granting one the account holds is no error.
uint32_t grantRight(std::string_view sid, std::string_view right);
uint32_t revokeRight(std::string_view sid, std::string_view right);
// In the order they were granted.
std::vector<std::string> rightsOf(std::string_view sid);

// ---- look-ups, on this machine only
// "NAME", "DOMAIN\NAME" (the computer's name, BUILTIN, NT AUTHORITY), a
// well-known name, or the computer's name itself. False with
// ERROR_NONE_MAPPED in lastError when it resolves to nothing.
bool lookupAccountName(std::string_view name, AccountName& out);
bool lookupAccountSid(std::string_view sid, AccountName& out);
// The server texts of the network functions: "" or "\\<this computer>"
// (also without the backslashes, in any case) name this machine.
bool isThisMachine(std::string_view server);

}  // namespace zv::system
