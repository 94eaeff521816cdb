// The product's Windows accounts and their rights.
#include "tools/installer/windows_accounts.h"

#include "platform/paths.h"
#include "platform/system/accounts.h"
#include "platform/system/net_api.h"
#include "platform/system/windows_folder.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_shell.h"
#include "tools/installer/routines.h"

namespace zv::installer {

namespace {

constexpr uint32_t kAccountFlags = 0x10201;  // SCRIPT, NORMAL_ACCOUNT, DONT_EXPIRE_PASSWD
constexpr long kNetworkInfoError = static_cast<long>(static_cast<int32_t>(0x80040FA0));

void setPrivileges(Installer& installer, const std::string& account, const std::vector<std::string>& rights) {
  installer.writeLog("Setting account Privileges for " + account);
  try {
    for (const std::string& right : rights)
      if (GrantAccountRight(installer, account, right) != 1) break;
  } catch (const std::exception& e) {
    installer.writeLog(std::string("ZVInstaller error:") + e.what());
  }
}

}  // namespace

uint32_t AddAccount(Installer& installer, const std::string& server, const std::string& account,
                    const std::string& password, const std::string& comment) {
  installer.keepSecret(password);
  std::string serverName = server.rfind("\\\\", 0) == 0 ? server : "\\\\" + server;
  zv::system::UserInfo1 user;
  user.name = account;
  user.password = password;
  user.passwordAge = 3;
  user.privilege = 1;
  user.comment = comment;
  user.flags = kAccountFlags;
  uint32_t status = zv::system::NetUserAdd(serverName, user);
  if (status != 0 && status != zv::system::NERR_UserExists)
    installer.writeLog("Could not add " + account + " account for Zelvane () . Error:" + std::to_string(status));
  return status;
}

std::string GetDomainControllerName(const std::string& domain) {
  std::string controller;
  uint32_t status = zv::system::NetGetDCName("", domain, controller);
  if (status != 0) throw RoutineError("CNetworkInfo", kNetworkInfoError, std::to_string(status));
  return controller.substr(0, 49);
}

bool SetUserPassword(Installer& installer, const std::string& account, const std::string& serverOrDomain,
                     const std::string& oldPassword, const std::string& newPassword) {
  installer.keepSecret(oldPassword);
  installer.keepSecret(newPassword);
  std::string server =
      serverOrDomain.rfind("\\\\", 0) == 0 ? serverOrDomain : GetDomainControllerName(serverOrDomain);
  uint32_t status = oldPassword.empty()
                        ? zv::system::NetUserSetInfo1003(server, account, newPassword)
                        : zv::system::NetUserChangePassword(server, account, oldPassword, newPassword);
  if (status == 0) {
    installer.writeLog("Successfully set password for user " + account + ".");
    return true;
  }
  installer.writeLog("Setting password for user " + account + " failed with error number " + std::to_string(status) +
                     ". Check password policies on server.");
  return false;
}

int AddAccountToGroup(Installer& installer, const std::string& account, const std::string& group) {
  installer.writeLog("Adding " + account + " to group " + group);
  zv::system::ensureWindowsFolder();
  std::string net = zv::system::findProgram(zv::tools::getSystemFolder(), "NET.EXE");
  if (net.empty()) return AddAccountToGroupADSI(account, group);
  // Waited for, so the membership is there when the next step begins.
  bool started = false;
  zv::tools::runAndWait(zv::tools::RunRequest{.argv = {net, "LOCALGROUP", group, "/ADD", account}, .started = &started});
  if (!started)
    installer.writeLog("Error adding " + account + " to group " + group + " using NET.EXE. Error (" +
                       std::to_string(zv::path::lastError() ? zv::path::lastError() : 2) + "): " +
                       zv::path::errorText(2));
  return started ? 1 : 0;
}

int AddAccountToGroupADSI(const std::string& account, const std::string& group) {
  zv::system::NetLocalGroupAddMember("", group, account);
  return 1;
}

bool AccountExists(const std::string& account, std::string& domain, const std::string& systemName) {
  if (!systemName.empty() && !zv::system::isThisMachine(systemName)) return false;
  zv::system::AccountName found;
  if (!zv::system::lookupAccountName(account, found)) return false;
  domain = found.domain;
  return true;
}

const std::vector<std::string>& componentAccountRights() {
  static const std::vector<std::string> rights = {"SeTcbPrivilege",          "SeNetworkLogonRight",
                                                  "SeBatchLogonRight",       "SeCreateTokenPrivilege",
                                                  "SeInteractiveLogonRight", "SeIncreaseQuotaPrivilege",
                                                  "SeServiceLogonRight"};
  return rights;
}

const std::vector<std::string>& serviceAccountRights() {
  static const std::vector<std::string> rights = {"SeTcbPrivilege",         "SeNetworkLogonRight",
                                                  "SeBatchLogonRight",      "SeCreateTokenPrivilege",
                                                  "SeInteractiveLogonRight", "SeIncreaseQuotaPrivilege"};
  return rights;
}

const std::vector<std::string>& internetUserRights() {
  static const std::vector<std::string> rights = {"SeNetworkLogonRight", "SeBatchLogonRight",
                                                  "SeInteractiveLogonRight"};
  return rights;
}

void SetComponentAccountPrivileges(Installer& installer, const std::string& account) {
  setPrivileges(installer, account, componentAccountRights());
}
void SetServiceAccountPrivileges(Installer& installer, const std::string& account) {
  setPrivileges(installer, account, serviceAccountRights());
}
void SetInternetUserPrivileges(Installer& installer, const std::string& account) {
  setPrivileges(installer, account, internetUserRights());
}

int RunHiddenAndWait(const std::vector<std::string>& argv) {
  bool started = false;
  int code = zv::tools::runAndWait(zv::tools::RunRequest{.argv = argv, .started = &started});
  if (!started) throw RoutineError("RunHiddenAndWait", 53, "File not found");
  return code == 1 ? 0 : code;
}

int GrantAccountRight(Installer& installer, const std::string& account, const std::string& right) {
  installer.writeLog("Granting " + account + " " + right);
  std::string folder = zv::tools::applicationDirectoryOrDefault();
  std::string program = zv::system::findProgram(folder, "ZVSetPriv.exe");
  if (program.empty()) {
    installer.writeLog("Error Granting " + account + " " + right + ". Reason: " +
                       zv::path::join(folder, "ZVSetPriv.exe") + " was not found");
    return 1;
  }
  int code = RunHiddenAndWait({program, account, right});
  if (code != 0) installer.writeLog("Error Granting " + account + " " + right + ". Code: " + std::to_string(code));
  return 1;
}

}  // namespace zv::installer
