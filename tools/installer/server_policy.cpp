// The strict server security policy and the registry read grants.
#include "tools/installer/server_policy.h"

#include "common/settings/tables/security.h"
#include "platform/paths.h"
#include "platform/system/windows_folder.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_dates.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_services.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/folder_grants.h"
#include "tools/installer/routines.h"
#include "tools/installer/windows_accounts.h"

namespace zv::installer {

namespace {

using zv::console::MsgButtons;
using zv::console::MsgIcon;

constexpr char kPolicyAccount[] = "IZV_SYSTEM";

void setActionText(Installer& installer, const std::string& text) {
  if (installer.selectedActionText) installer.selectedActionText(text);
}

void removePolicy(Installer& installer) {
  installer.services().setAllServicesLogon("LOCALSYSTEM", "", kServiceExceptions);
  zv::tools::writeLocalValue(zv::settings::security::ServicePolicy, "");
  setActionText(installer, "Apply Strict Server Security Policy (Advanced Configuration Only)");
}

void applyPolicy(Installer& installer, const InstallParams& params) {
  const std::string& password = params.password;
  installer.keepSecret(password);
  setActionText(installer, "Remove Strict Server Security Policy");
  installer.wait().show();
  installer.wait().setStatus("Zelvane setup is now hardening server.");
  std::string computer = zv::tools::getLocalComputerName();
  AddAccount(installer, computer, kPolicyAccount, password, "Zelvane Windows Service Account");
  SetUserPassword(installer, kPolicyAccount, "\\\\" + computer, "", password);
  SetServiceAccountPrivileges(installer, kPolicyAccount);
  if (GrantRegistryRead(installer, kPolicyAccount, "", zv::tools::rootKey()) != 1) {
    installer.ui().MsgBox(kSetAclWarning, MsgButtons::Ok, MsgIcon::None, kApplicationTitle);
    return;
  }
  zv::tools::writeLocalValue(zv::settings::security::ServicePolicy, "Hard");
  installer.services().setAllServicesLogon(kPolicyAccount, password, kServiceExceptions);

  std::string data = zv::tools::getDataDirectory();
  if (zv::tools::isOnNTFS(data)) {
    bool force = params.attended;
    if (!data.empty()) {
      installer.wait().show();
      const std::string postoffices = zv::path::join(data, "POSTOFFICES");
      const std::string storeStatus = "Zelvane setup is now setting file and directory permissions on your Postoffice.";
      if (params.attended) {
        if (installer.ui().MsgBox(kMessageStoreQuestion, MsgButtons::YesNo, MsgIcon::Question, kApplicationTitle) ==
            zv::console::MsgAnswer::Yes) {
          installer.wait().setStatus(storeStatus);
          GrantDirectoryOwnerAccess(installer, postoffices, kPolicyAccount, true, false);
        }
      } else {
        installer.wait().setStatus(storeStatus);
        GrantDirectoryOwnerAccess(installer, postoffices, kPolicyAccount, false, false);
      }
      const std::pair<const char*, const char*> folders[] = {
          {"QUEUES", "message queues"},          {"Logging", "logging directory"},
          {"Config", "configuration directory"}, {"Bad Mail", "BadMail directory"},
          {"Backup", "Backup directory"},
      };
      for (const auto& [folder, what] : folders) {
        installer.wait().setStatus(std::string("Zelvane setup is now setting file and directory permissions on your ") +
                                   what + ".");
        GrantDirectoryOwnerAccess(installer, zv::path::join(data, folder), kPolicyAccount, force, false);
      }
    }
    installer.wait().setStatus("Zelvane setup is now setting file and directory permissions on your Zelvane BIN directory.");
    GrantDirectoryOwnerAccess(installer, zv::tools::getApplicationDirectory(), kPolicyAccount, force, false);
  }
  installer.ui().MsgBox(
      "You should restart all Zelvane services in order to make the new settings effective. Alternatively, you "
      "could simply reboot the server.",
      MsgButtons::Ok, MsgIcon::Information, kApplicationTitle);
  installer.wait().close();
  installer.writeLog("END INSTALLATION - HARDEN");
}

}  // namespace

bool ServerPolicyApplied() {
  return !zv::tools::trimmed(zv::tools::readLocalString(zv::settings::security::ServicePolicy)).empty();
}

int GrantRegistryRead(Installer& installer, const std::string& account, const std::string& computer,
                      const std::string& key) {
  std::string setacl = zv::system::findProgram(zv::tools::applicationDirectoryOrDefault(), "SETACL.EXE");
  if (setacl.empty()) return 0;
  std::string machine = computer.empty() ? zv::tools::getLocalComputerName() : computer;
  std::string object = "\\\\" + machine + "\\MACHINE\\" + key;
  installer.writeLog("Running:\"" + setacl + "\" \"" + object + "\" /registry /grant " + account + " /read");
  zv::tools::RunRequest request = zv::tools::answeringYes({setacl, object, "/registry", "/grant", account, "/read"});
  bool started = false;
  request.started = &started;
  zv::tools::runAndWait(request);
  if (!started) installer.writeLog("Could not create shell");
  if (zv::tools::upper(zv::tools::getServiceStateText("RemoteRegistry")) != "RUNNING") {
    installer.writeLog(
        "The Remote Registry Access Service is currently Stopped or Disabled. You need to have this service running "
        "in order to allow Zelvane to configure registry permissions");
    return 0;
  }
  return 1;
}

void ApplyRegistryPermissions(Installer& installer) {
  int granted = GrantRegistryRead(installer, "IZV_ADMIN", "", "SOFTWARE\\Classes");
  if (granted == 1) granted = GrantRegistryRead(installer, "IZV_USER", "", "SOFTWARE\\Classes");
  if (granted != 1) installer.ui().MsgBox(kSetAclWarning, MsgButtons::Ok, MsgIcon::None, kApplicationTitle);
}

void ToggleServerPolicy(Installer& installer, const InstallParams& params) {
  if (ServerPolicyApplied()) removePolicy(installer);
  else applyPolicy(installer, params);
}

}  // namespace zv::installer
