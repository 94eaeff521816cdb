// The general set-up: the product's two standard accounts with their
// rights, the "Zelvane" COM+ application, full control of the data folders
// and read access to the shared system libraries for IZV_ADMIN.
#include <cstdlib>

#include "platform/console/errors.h"
#include "platform/paths.h"
#include "platform/system/windows_folder.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_dates.h"
#include "tools/common/tool_shell.h"
#include "tools/installer/folder_grants.h"
#include "tools/installer/routines.h"
#include "tools/installer/service_password.h"
#include "tools/installer/windows_accounts.h"

namespace zv::installer {

namespace {

using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;

constexpr char kUser[] = "IZV_USER";
constexpr char kAdmin[] = "IZV_ADMIN";
constexpr char kPackage[] = "Zelvane";

bool present(uint32_t status) { return status == 0 || status == 2224; }

std::string programFilesFolder() {
  const char* value = std::getenv("ProgramFiles");
  return value && *value ? value : "C:\\Program Files";
}

const char* const kDatabaseLibraries[] = {
    "\\Common Files\\System\\ado\\msader15.dll",  "\\Common Files\\System\\ado\\msado15.dll",
    "\\Common Files\\System\\ado\\msadrh15.dll",  "\\Common Files\\System\\MSADC\\msadce.dll",
    "\\Common Files\\System\\MSADC\\msadcer.dll", "\\Common Files\\System\\OLE DB\\msdasql.dll",
    "\\Common Files\\System\\OLE DB\\msdasqlr.dll", "\\Common Files\\System\\OLE DB\\oledb32.dll",
    "\\Common Files\\System\\OLE DB\\oledb32r.dll"};

void grantFolders(Installer& installer, const InstallParams& params, const std::string& programFiles,
                  const std::string& systemFolder) {
  auto& wait = installer.wait();
  const bool force = params.attended;
  wait.show();
  const std::string storeStatus = "Zelvane setup is now setting file and directory permissions on your Postoffice.";
  std::string mailRoot = zv::tools::getMailRoot();
  if (mailRoot.empty()) mailRoot = zv::tools::getDataDirectory();
  if (params.attended) {
    if (installer.ui().MsgBox(kMessageStoreQuestion, MsgButtons::YesNo, MsgIcon::Question, kApplicationTitle) ==
        MsgAnswer::Yes) {
      wait.setStatus(storeStatus);
      GrantDirectoryOwnerAccess(installer, mailRoot, kAdmin, true, false);
    }
  } else {
    wait.setStatus(storeStatus);
    GrantDirectoryOwnerAccess(installer, mailRoot, kAdmin, false, params.storeConfirmation);
  }
  const std::string data = zv::tools::getDataDirectory();
  const std::pair<std::string, const char*> folders[] = {
      {zv::tools::getConnectorRootDirectory(), "message queues"},
      {zv::path::join(data, "Logging"), "logging directory"},
      {zv::path::join(data, "Config"), "configuration directory"},
      {zv::path::join(data, "Bad Mail"), "BadMail directory"},
      {zv::path::join(data, "Backup"), "Backup directory"},
  };
  for (const auto& [folder, what] : folders) {
    wait.setStatus(std::string("Zelvane setup is now setting file and directory permissions on your ") + what + ".");
    GrantDirectoryOwnerAccess(installer, folder, kAdmin, force, false);
  }
  wait.setStatus("Zelvane setup is now setting file and directory permissions on your Shared System Files.");
  // The components of this platform have no run-time library of their own
  // to grant; the scripting and XML libraries are granted.
  for (const char* file : {"scrrun.dll", "msxml3.dll"})
    GrantDirectoryOwnerFileReadAccess(installer, zv::path::join(systemFolder, file), kAdmin, force);

  std::string regsvr32 = zv::system::findProgram(systemFolder, "regsvr32.exe");
  if (!regsvr32.empty()) {
    std::string output;
    bool started = false;
    const int code = zv::tools::runAndWait(zv::tools::RunRequest{
        .argv = {regsvr32, "/s", zv::path::join(systemFolder, "scrrun.dll")}, .workingFolder = systemFolder,
        .output = &output, .started = &started});
    if (code == 0) installer.writeLog("Registered - scrrun.dll");
    else if (!started && !output.empty()) installer.writeLog(output.substr(0, output.find_last_not_of('\n') + 1));
  }

  for (const char* folder : {"\\Common Files\\System\\ado", "\\Common Files\\System\\msadc",
                             "\\Common Files\\System\\ole db"})
    GrantDirectoryOwnerReadAccess(installer, programFiles + folder, kAdmin, force);
  for (const char* account : {kUser, kAdmin})
    for (const char* library : kDatabaseLibraries)
      GrantDirectoryOwnerFileReadAccess(installer, programFiles + library, account, force);
  wait.close();
}

}  // namespace

void InstallCommon(Installer& installer, const InstallParams& params) {
  try {
    const std::string programFiles = programFilesFolder();
    zv::system::ensureWindowsFolder();
    const std::string systemFolder = zv::tools::getSystemFolder();
    installer.writeLog("Installing Zelvane Common Routines starting on " + zv::tools::longDateNow() + " at " +
                       zv::tools::longTimeNow());
    installer.writeLog("BEGIN INSTALLATION - COMMON");
    installer.wait().setStatus("Zelvane setup is now setting account credentials for services.");
    const std::string password = ServicePasswordFor(installer, params.password);
    installer.wait().setStatus("Zelvane setup is now creating and configuring user accounts.");
    const std::string computer = zv::tools::getLocalComputerName();

    if (present(AddAccount(installer, computer, kUser, password, "Zelvane IIS Service Account")))
      AddAccountToGroup(installer, kUser, "Users");
    SetInternetUserPrivileges(installer, kUser);

    if (present(AddAccount(installer, computer, kAdmin, password, "Zelvane Component Services Account"))) {
      AddAccountToGroup(installer, kAdmin, "Users");
      // The COM+ catalog is a step of its own: a failure there is logged
      // and the set-up goes on.
      runStep(installer, "PackageExists", [&] {
        if (!PackageExists(installer, kPackage)) CreatePackage(installer, kPackage, kAdmin, password);
      });
    }
    SetComponentAccountPrivileges(installer, kAdmin);

    const std::string data = zv::tools::getDataDirectory();
    if (zv::tools::isOnNTFS(data) && !data.empty()) grantFolders(installer, params, programFiles, systemFolder);
    installer.writeLog("END INSTALLATION - COMMON");
  } catch (const zv::console::SessionEnded&) {
    throw;
  } catch (const std::exception&) {
    // Any other failure ends the set-up at once and silently.
  }
}

}  // namespace zv::installer
