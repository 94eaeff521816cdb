// The product's Windows accounts (modLogin) and their rights (modMain):
// accounts made, their passwords set and their groups joined through the
// network management calls of this machine (platform/system/net_api.h),
// rights granted one at a time through the application directory's
// ZVSetPriv.exe. Every step writes its progress and failures to the
// installer log; a password never reaches it.
#pragma once

#include <string>
#include <vector>

#include "tools/installer/installer.h"

namespace zv::installer {

// 0 created, 2224 the user exists already, any other value a failure
// (logged). server: the computer's name, with or without "\\".
uint32_t AddAccount(Installer& installer, const std::string& server, const std::string& account,
                    const std::string& password, const std::string& comment);
// serverOrDomain: "\\<computer>", or a domain whose controller is asked
// for (there is none: a RoutineError from GetDomainControllerName). An
// empty old password resets the password administratively.
bool SetUserPassword(Installer& installer, const std::string& account, const std::string& serverOrDomain,
                     const std::string& oldPassword, const std::string& newPassword);
std::string GetDomainControllerName(const std::string& domain);
// Through the system folder's NET.EXE (waited for), or the directory
// objects when it is missing. Non-zero when NET was started or the
// directory path was taken.
int AddAccountToGroup(Installer& installer, const std::string& account, const std::string& group);
int AddAccountToGroupADSI(const std::string& account, const std::string& group);
bool AccountExists(const std::string& account, std::string& domain, const std::string& systemName = "");

// The rights lists, in the order they are requested.
const std::vector<std::string>& componentAccountRights();
const std::vector<std::string>& serviceAccountRights();
const std::vector<std::string>& internetUserRights();
void SetComponentAccountPrivileges(Installer& installer, const std::string& account);
void SetServiceAccountPrivileges(Installer& installer, const std::string& account);
void SetInternetUserPrivileges(Installer& installer, const std::string& account);

// Runs argv hidden and waits; the exit code, 1 given back as 0. A program
// that cannot be started raises a RoutineError.
int RunHiddenAndWait(const std::vector<std::string>& argv);
// "<application directory>\ZVSetPriv.exe" ACCOUNT RIGHT; failures logged.
// Always 1.
int GrantAccountRight(Installer& installer, const std::string& account, const std::string& right);

}  // namespace zv::installer
