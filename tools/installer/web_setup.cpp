// The web set-ups and the ASP.NET identity.
#include "tools/installer/web_setup.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <functional>

#include "common/settings/tables/webadmin.h"
#include "common/settings/tables/webmail.h"
#include "platform/console/errors.h"
#include "platform/console/ui.h"
#include "platform/paths.h"
#include "platform/system/complus_catalog.h"
#include "platform/system/windows_folder.h"
#include "tools/common/os_details.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_dates.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_shell.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/folder_grants.h"
#include "tools/installer/iis/aspnet.h"
#include "tools/installer/iis/complus.h"
#include "tools/installer/iis/metabase_library.h"
#include "tools/installer/iis/select_web.h"
#include "tools/installer/iis/web_sites.h"
#include "tools/installer/routines.h"
#include "tools/installer/server_policy.h"
#include "tools/installer/service_password.h"
#include "tools/installer/windows_accounts.h"

namespace zv::installer {

namespace {

using zv::console::MsgAnswer;
using zv::console::MsgButtons;
using zv::console::MsgIcon;
using zv::tools::upper;

constexpr char kUser[] = "IZV_USER";
constexpr char kAdmin[] = "IZV_ADMIN";
constexpr char kStats[] = "IZV_STATS";
constexpr char kUserComment[] = "Zelvane IIS Service Account";
constexpr char kComponentComment[] = "Zelvane Component Services Account";

bool present(uint32_t status) { return status == 0 || status == 2224; }

// "End the program at once": a command-line run ends; from the window the
// action ends with the failure told.
[[noreturn]] void endProgram(Installer& installer, const char* routine, const std::string& why) {
  if (installer.commandLine()) std::exit(0);
  throw RoutineError(routine, 0, why);
}

// A step outside the logging operations: its failure ends the routine,
// unless the site choice was needed, from which point such failures are
// logged and skipped.
struct Steps {
  Installer& installer;
  const char* routine;
  bool skipFailures = false;
  void operator()(const std::function<void()>& step) const {
    if (!skipFailures) {
      step();
      return;
    }
    runStep(installer, routine, step);
  }
};

std::string xmlAttribute(xmlXPathContextPtr context, const char* path, bool& found) {
  found = false;
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context);
  std::string out;
  if (result && result->nodesetval && result->nodesetval->nodeNr > 0) {
    xmlChar* text = xmlNodeGetContent(result->nodesetval->nodeTab[0]);
    if (text) {
      out = reinterpret_cast<const char*>(text);
      found = true;
      xmlFree(text);
    }
  }
  xmlXPathFreeObject(result);
  return out;
}

// Component set-up of one web component: out of every application, then
// rebuilt in its own with the identity.
void setUpComponent(Installer& installer, const std::string& package, const std::string& library,
                    const std::string& identity, const std::string& password, bool logSteps) {
  const std::string path = zv::tools::getApplicationDirectory() + "\\" + library;
  RemoveDLLFromAllPackages(installer, library);
  if (PackageExists(installer, package)) {
    SetPackageIdentity(installer, package, identity, password);
    if (logSteps) installer.writeLog("Removing DLLs from package");
    RemoveDLLFromPackage(installer, package, logSteps ? library : path);
    if (logSteps) installer.writeLog("Adding DLLs to package");
    AddDLLToPackage(installer, package, path);
  } else {
    CreatePackage(installer, package, identity, password);
    AddDLLToPackage(installer, package, path);
  }
}

// modMain.ListPackageComponents: shuts the application down and logs the
// ProgIDs of its components.
void ListPackageComponents(Installer& installer, const std::string& package) {
  ShutdownPackage(installer, package);
  for (const auto& a : zv::system::complus::applications())
    if (a.name == package)
      for (const auto& c : a.components) installer.writeLog(c.name);
}

std::string frameworkFolder() { return GetWindowsFolderPath() + "\\Microsoft.Net\\Framework"; }

}  // namespace

bool ResolveWebRoot(Installer& installer, const InstallParams& params, const zv::settings::Setting& webRoot,
                    bool cutWebMail, const std::string& caption, const std::string& application) {
  if (upper(params.mode) == "/S") {
    installer.selectedWebRoot = kDefaultWebRoot;
    return false;
  }
  std::string stored = zv::tools::readLocalString(webRoot);
  if (cutWebMail && stored.size() >= 10 && upper(stored.substr(stored.size() - 10)) == "/ZVWEBMAIL")
    stored.resize(stored.size() - 10);
  installer.selectedWebRoot = stored;
  if (!stored.empty() && WebURIExists(installer, stored)) return false;
  std::unique_ptr<zv::console::Form> dialog = newSelectWebDialog(installer, caption, application);
  installer.ui().ShowModal(*dialog);
  return true;
}

bool IsDomainController() {
  return zv::tools::readLocalDWORD("SYSTEM\\CurrentControlSet\\Services\\NTDS\\Parameters", "Schema Version") > 0;
}

std::string GetAspNetIdentity(const std::string& version) {
  std::string file = zv::path::resolve(zv::path::toNative(GetWindowsFolderPath() + "\\Microsoft.NET\\Framework\\" +
                                                          version + "\\CONFIG\\machine.config"));
  // No network, no entities: the file is read as it stands.
  xmlDocPtr document = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!document) return {};
  std::string fallback = IsDomainController() && zv::tools::OSDetails().IsWin2K()
                             ? "IWAM_" + zv::tools::getLocalComputerName()
                             : std::string("ASPNET");
  std::string identity;
  xmlXPathContextPtr context = xmlXPathNewContext(document);
  if (context) {
    bool found = false;
    std::string autoConfig = xmlAttribute(context, "/configuration/system.web/processModel/@autoConfig", found);
    if (upper(autoConfig) == "TRUE") {
      identity = fallback;
    } else {
      std::string userName = xmlAttribute(context, "/configuration/system.web/processModel/@userName", found);
      identity = userName == "machine" ? fallback : userName;
    }
    xmlXPathFreeContext(context);
  }
  xmlFreeDoc(document);
  return identity;
}

int RegisterAspNetIdentity(Installer& installer, const std::string& account) {
  std::string version = GetASPNETVersion(kWebService);
  std::string folder = GetWindowsFolderPath() + "\\Microsoft.NET\\Framework\\" + version;
  std::string command = "cmd /c echo y| \"" + folder + "\\aspnet_regiis\" -ga " + account;
  installer.writeLog("Running:" + command);
  std::string tool = frameworkTool("Framework", version, "aspnet_regiis");
  bool started = false;
  zv::tools::RunRequest request = zv::tools::answeringYes({tool, "-ga", account});
  request.started = &started;
  if (!tool.empty()) zv::tools::runAndWait(request);
  if (!started) installer.writeLog("Could not create shell");
  return 0;
}

void SetASPNetPriv(Installer& installer, const std::string& account) {
  for (const char* right : {"SeBatchLogonRight", "SeServiceLogonRight", "SeImpersonatePrivilege"})
    GrantAccountRight(installer, account, right);
  if (account.find("ASPNET") == std::string::npos) {
    installer.writeLog("Configuring " + account + " to act as IIS ASP.NET Identity account");
    RegisterAspNetIdentity(installer, account);
  }
}

void ConfigureAspNetIdentity(Installer& installer, const InstallParams& params) {
  const bool win2k = zv::tools::OSDetails().IsWin2K();
  const bool controller = IsDomainController();
  const std::string password = ServicePasswordFor(installer, params.password);
  if (IsIIS6OrLater()) {
    if (AppPoolExists(kAppPool)) SetAppPoolIdentity(installer, kAppPool, kAdmin, password);
    else CreateAppPool(installer, kAppPool, kAdmin, password);
  }
  const std::string version = GetASPNETVersion(kWebService);
  EnableASPNETExtensions("Framework");
  installer.writeLog("Script processor for ASPX pages were detected to run under .NET Framework version: " + version);
  const std::string identity = GetAspNetIdentity(version);
  installer.writeLog(".NET ASP Worker Process (aspnet_wp) Identity Account is: " + identity);
  if (controller) installer.writeLog("Computer was detected as a Domain Controller");
  if (win2k) installer.writeLog("Computer was detected as running the Windows 2000 Operating System");
  std::string domain;
  if (!AccountExists(identity, domain)) {
    installer.ui().MsgBox("Critical Error: ASPNET User account " + identity +
                              " does not exist on this computer. Please refer to this knowledge base article: " +
                              kAspNetAccountArticle,
                          MsgButtons::Ok, MsgIcon::None, kApplicationTitle);
    return;
  }
  if (identity.rfind("IWAM_", 0) == 0) {
    installer.wait().hide();
    const std::string text =
        std::string("Your computer was identified as being a Windows 2000 Domain Controller. By default, the ASP.NET "
                    "identity account is locked down/disabled on Domain Controllers.\r\n") +
        "\r\n" +
        "In order to configure ASP.NET to function on this computer, the IWAM_[MACHINENAME] account needs to have "
        "its permissions modified to have the Logon as Service, Logon as Batch and Impersonation Rights.\r\n" +
        "It is suggested that you review this knowledge base article before proceeding: " +
        kAspNetDomainControllerArticle + "\r\n" +
        "If you do not make these changes .NET versions of Zelvane's WebMail and WebAdmin are not likely to function "
        "(unless you manually make the changes outlined in the above article)\r\n" +
        "\r\n" + "Would you like the Zelvane installation attempt to make these changes now?\r\n";
    if (installer.ui().MsgBox(text, MsgButtons::YesNo, MsgIcon::Question, "ASP.NET Security Modifications") !=
        MsgAnswer::Yes)
      return;
  }
  SetASPNetPriv(installer, identity);
}

void InstallWebMail(Installer& installer, const InstallParams& params) {
  const int platform = params.webPlatform;
  const bool force = params.attended;
  const std::string directory = zv::tools::getApplicationDirectory();
  const std::string folder =
      directory + (IsLegacyPlatform(platform) ? "\\WebMail" : IsAspNetPlatform(platform) ? "\\ZedAreZuzi" : "");
  auto& wait = installer.wait();
  wait.show();
  wait.setStatus("Zelvane setup is now installing webmail.");
  installer.writeLog("Installing Zelvane webmail starting on " + zv::tools::longDateNow() + " at " +
                     zv::tools::longTimeNow());
  installer.writeLog("BEGIN INSTALLATION - WEBMAIL");
  const std::string identity = GetAspNetIdentity(GetASPNETVersion(kWebService));
  Steps step{installer, "InstallWebMail"};
  step.skipFailures = ResolveWebRoot(installer, params, zv::settings::webmail::WebRoot, true,
                                     "Select WebMail Web Root", kWebMailVirtualDir);
  const std::string root = installer.selectedWebRoot;
  if (!root.empty()) {
    std::string password;
    step([&] {
      wait.setStatus("Zelvane setup is now setting account credentials for services.");
      password = ServicePasswordFor(installer, params.password);
    });
    const std::string computer = zv::tools::getLocalComputerName();
    step([&] {
      if (present(AddAccount(installer, computer, kUser, password, kUserComment))) {
        installer.writeLog(std::string("Successfully added user ") + kUser);
        AddAccountToGroup(installer, kUser, "Users");
      }
      SetInternetUserPrivileges(installer, kUser);
      SetUserPassword(installer, kUser, "\\\\" + computer, "", password);
    });
    step([&] {
      if (present(AddAccount(installer, computer, kAdmin, password, kComponentComment))) {
        installer.writeLog("Successfully added user IZV_ADMIN");
        SetComponentAccountPrivileges(installer, kAdmin);
        AddAccountToGroup(installer, kAdmin, "Users");
      }
    });
    if (params.debug) {
      installer.writeLog("ProgIDs in Zelvane package");
      step([&] { ListPackageComponents(installer, "Zelvane"); });
    }
    if (zv::tools::trimmed(directory).empty()) {
      installer.writeLog("Could not retrieve Zelvane application directory from registry.");
      endProgram(installer, "InstallWebMail", "Could not retrieve Zelvane application directory from registry.");
    }
    step([&] { SetUserPassword(installer, kAdmin, "\\\\" + computer, "", password); });
    installer.writeLog("Checking Message Store Permissions");
    step([&] {
      if (zv::tools::isOnNTFS(directory)) {
        installer.writeLog("Granting access to bin for IZV_ADMIN");
        GrantDirectoryOwnerReadAccess(installer, directory, kAdmin, force);
        installer.writeLog("Granting access to webmail for IZV_ADMIN");
        GrantDirectoryOwnerAccess(installer, folder, kAdmin, force, false);
        installer.writeLog(std::string("Granting access to webmail for ") + kUser);
        GrantDirectoryOwnerReadAccess(installer, folder, kUser, force);
      }
    });
    step([&] {
      wait.setStatus("Zelvane setup is now installing webmail. (Updating COM+)");
      setUpComponent(installer, "Zelvane", "ZVAPWMS.DLL", kAdmin, password, true);
      if (PackageExists(installer, "Zelvane Administration"))
        SetPackageIdentity(installer, "Zelvane Administration", kAdmin, password);
    });
    wait.setStatus("Zelvane setup is now installing webmail.");
    step([&] {
      if (IsLegacyPlatform(platform)) {
        EnableWebExtension("ASP");
        SetWebApplicationType("ASP");
      }
      if (IsAspNetPlatform(platform)) {
        GrantDirectoryOwnerAccess(installer, folder + "\\web.config", identity, force, false);
        StoreASPNETIdentity(installer, "WebMail", kAdmin, password, identity, true);
        SetWebApplicationType("ASPX");
        GrantDirectoryOwnerAccess(installer, folder, kAdmin, force, false);
        installer.writeLog(std::string("Granting access to webmail for ") + kUser);
        GrantDirectoryOwnerReadAccess(installer, folder, kUser, force);
        installer.writeLog("Granting access to .NET Framework for IZV_ADMIN");
        GrantDirectoryOwnerAccess(installer, frameworkFolder(), kAdmin, force, false);
      }
    });
    installer.writeLog("Creating Web Directory for WebMail");
    step([&] {
      const bool iis6 = IsIIS6OrLater();
      if (IsLegacyPlatform(platform)) CreateVirtualDirectory(installer, root, kWebMailVirtualDir, folder, false, "");
      if (iis6) AddToIISWPG(installer, kAdmin);
      if (IsAspNetPlatform(platform)) {
        if (iis6) {
          CreateAppPool(installer, kAppPool, kAdmin, password);
          CreateVirtualDirectory(installer, root, kWebMailVirtualDir, folder, true, kAppPool);
          GrantWebFolderAccess(installer, root, kAdmin);
        } else {
          CreateVirtualDirectory(installer, root, kWebMailVirtualDir, folder, false, "");
          GrantWebFolderAccess(installer, root, kUser);
          GrantWebFolderAccess(installer, root, kAdmin);
        }
      }
    });
    installer.writeLog("Setting Proxy Accounts");
    step([&] {
      const bool application = IsAspNetPlatform(platform);
      SetApplicationProxyAccounts(installer, kWebMailVirtualDir, kUser, password, application);
      SetApplicationProxyAccounts(installer, kWebAdminVirtualDir, kUser, password, application);
      SetSessionState(installer, root, kWebMailVirtualDir);
    });
    step([&] {
      if (IsLegacyPlatform(platform)) {
        installer.writeLog("Setting default document to ASP");
        SetDefaultDocument(installer, root, kWebMailVirtualDir, "default.asp");
      }
      if (IsAspNetPlatform(platform)) {
        installer.writeLog("Setting default document to ASPX");
        SetDefaultDocument(installer, root, kWebMailVirtualDir, "default.aspx");
      }
    });
    installer.writeLog("Updating registry");
    step([&] { zv::tools::writeLocalValue(zv::settings::webmail::WebRoot, root); });
  }
  installer.writeLog("END INSTALLATION - WEBMAIL");
  wait.close();
}

void InstallWebAdmin(Installer& installer, const InstallParams& params) {
  const int platform = params.webPlatform;
  const bool force = params.attended;
  const std::string directory = zv::tools::getApplicationDirectory();
  const char* sub = IsLegacyPlatform(platform) ? "\\WebAdmin" : IsAspNetPlatform(platform) ? "\\DarUreDezor" : "";
  const std::string folder = directory + sub;
  auto& wait = installer.wait();
  wait.show();
  wait.setStatus("Zelvane setup is now installing webadmin.");
  const std::string identity = GetAspNetIdentity(GetASPNETVersion(kWebService));
  installer.writeLog("Installing Zelvane WebAdmin Routines starting on " + zv::tools::longDateNow() + " at " +
                     zv::tools::longTimeNow());
  installer.writeLog("BEGIN INSTALLATION - WEBADMIN");
  if (upper(params.mode) == "/SC") {
    if (PackageExists(installer, "Zelvane Administration"))
      RemoveDLLFromPackage(installer, "Zelvane Administration", "ZVAPWAS.DLL");
    endProgram(installer, "InstallWebAdmin", "the component was taken out of its application");
  }
  Steps step{installer, "InstallWebAdmin"};
  step.skipFailures = ResolveWebRoot(installer, params, zv::settings::webadmin::WebRoot, false,
                                     "Select Web Admininistration Web Root", kWebAdminVirtualDir);
  const std::string root = installer.selectedWebRoot;
  if (!root.empty()) {
    std::string password;
    step([&] {
      password = ServicePasswordFor(installer, params.password);
      wait.setStatus("Zelvane setup is now setting account credentials for services.");
    });
    const std::string computer = zv::tools::getLocalComputerName();
    step([&] {
      if (present(AddAccount(installer, computer, kUser, password, kUserComment)))
        AddAccountToGroup(installer, kUser, "Users");
      SetInternetUserPrivileges(installer, kUser);
      if (present(AddAccount(installer, computer, kAdmin, password, kComponentComment)))
        AddAccountToGroup(installer, kAdmin, "Users");
      SetComponentAccountPrivileges(installer, kAdmin);
      SetUserPassword(installer, kAdmin, "\\\\" + computer, "", password);
    });
    step([&] {
      if (IsLegacyPlatform(platform)) {
        setUpComponent(installer, "Zelvane Administration", "ZVAPWAS.DLL", kAdmin, password, false);
        EnableWebExtension("ASP");
      }
    });
    installer.writeLog("Creating web directory for WebAdmin as " + directory + sub);
    step([&] {
      const bool iis6 = IsIIS6OrLater();
      if (IsLegacyPlatform(platform)) {
        if (PackageExists(installer, "Zelvane")) SetPackageIdentity(installer, "Zelvane", kAdmin, password);
        CreateVirtualDirectory(installer, root, kWebAdminVirtualDir, folder, false, "");
      }
      if (iis6) AddToIISWPG(installer, kAdmin);
      if (IsAspNetPlatform(platform)) {
        GrantDirectoryOwnerAccess(installer, directory + "\\DarUreDezor\\web.config", identity, force, false);
        GrantRegistryRead(installer, kAdmin, "", zv::tools::rootKey());
        StoreASPNETIdentity(installer, "WebAdmin", kAdmin, password, identity, true);
        if (iis6) {
          CreateAppPool(installer, kAppPool, kAdmin, password);
          CreateVirtualDirectory(installer, root, kWebAdminVirtualDir, folder, true, kAppPool);
        } else {
          CreateVirtualDirectory(installer, root, kWebAdminVirtualDir, folder, false, "");
        }
        GrantWebFolderAccess(installer, root, kAdmin);
      }
    });
    step([&] {
      if (zv::tools::isOnNTFS(directory)) {
        installer.writeLog(std::string("Granting access to webadmin for ") + kUser);
        GrantDirectoryOwnerAccess(installer, folder, kUser, force, false);
      }
      if (IsAspNetPlatform(platform)) {
        SetWebApplicationType("ASPX");
        installer.writeLog("Granting access to .NET webadmin for IZV_ADMIN");
        GrantDirectoryOwnerAccess(installer, folder, kAdmin, force, false);
        installer.writeLog(std::string("Granting access to .NET webadmin for ") + kUser);
        GrantDirectoryOwnerReadAccess(installer, folder, kUser, force);
        installer.writeLog("Granting access to .NET Framework for IZV_ADMIN");
        GrantDirectoryOwnerAccess(installer, frameworkFolder(), kAdmin, force, false);
      }
    });
    installer.writeLog("Setting proxy account and session state");
    step([&] {
      const bool application = IsAspNetPlatform(platform);
      SetApplicationProxyAccounts(installer, kWebAdminVirtualDir, kUser, password, application);
      SetApplicationProxyAccounts(installer, kWebMailVirtualDir, kUser, password, application);
      SetSessionState(installer, root, kWebAdminVirtualDir);
    });
    step([&] {
      if (IsLegacyPlatform(platform)) {
        installer.writeLog("Setting default document (WebAdmin) to ASP");
        SetDefaultDocument(installer, root, kWebAdminVirtualDir, "default.asp");
      }
      if (IsAspNetPlatform(platform)) {
        installer.writeLog("Setting default document (WebAdmin) to ASPX");
        SetDefaultDocument(installer, root, kWebAdminVirtualDir, "default.aspx");
      }
    });
    installer.writeLog("Updating registry");
    step([&] { zv::tools::writeLocalValue(zv::settings::webadmin::WebRoot, root); });
  }
  wait.close();
  installer.writeLog("END INSTALLATION - WEBADMIN");
}

void InstallWebStats(Installer& installer, const InstallParams& params) {
  const bool force = params.attended;
  const std::string directory = zv::tools::getApplicationDirectory();
  const std::string folder = directory + "\\WebStats";
  const std::string library = directory + "\\ZVAPWSS.DLL";
  auto& wait = installer.wait();
  wait.show();
  wait.setStatus("Zelvane setup is now installing webstats.");
  installer.writeLog("Installing Zelvane WebStats Routines starting on " + zv::tools::longDateNow() + " at " +
                     zv::tools::longTimeNow());
  installer.writeLog("BEGIN INSTALLATION - WEBSTATS");
  if (upper(params.mode) == "/SC") {
    if (PackageExists(installer, "Zelvane Statistics"))
      RemoveDLLFromPackage(installer, "Zelvane Statistics", "ZVAPWSS.DLL");
    endProgram(installer, "InstallWebStats", "the component was taken out of its application");
  }
  ResolveWebRoot(installer, params, kWebStatsRoot, false, "Select Web Statistics Web Root", "ZVStats");
  const std::string root = installer.selectedWebRoot;
  if (!root.empty()) {
    const std::string password = ServicePasswordFor(installer, params.password);
    wait.setStatus("Zelvane setup is now setting account credentials for services.");
    const std::string computer = zv::tools::getLocalComputerName();
    if (present(AddAccount(installer, computer, kUser, password, kUserComment)))
      AddAccountToGroup(installer, kUser, "Users");
    SetInternetUserPrivileges(installer, kUser);
    if (present(AddAccount(installer, computer, kStats, password, kComponentComment)))
      AddAccountToGroup(installer, kStats, "Users");
    SetComponentAccountPrivileges(installer, kStats);
    SetUserPassword(installer, kStats, "\\\\" + computer, "", password);
    RemoveDLLFromAllPackages(installer, "ZVAPWSS.DLL");
    if (PackageExists(installer, "Zelvane Statistics")) {
      SetPackageIdentity(installer, "Zelvane Statistics", kStats, password);
      RemoveDLLFromPackage(installer, "Zelvane Statistics", library);
    } else {
      CreatePackage(installer, "Zelvane Statistics", kStats, password);
    }
    AddDLLToPackage(installer, "Zelvane Statistics", library);
    EnableWebExtension("ASP");
    installer.writeLog("Creating web directory");
    CreateVirtualDirectory(installer, root, "ZVStats", folder, false, "");
    if (zv::tools::isOnNTFS(directory)) GrantDirectoryOwnerAccess(installer, folder, kUser, force, false);
    installer.writeLog("Setting proxy account");
    const bool application = IsIIS6OrLater();
    for (const char* name : {"ZVAdmin", "ZVWebMail"})
      SetApplicationProxyAccounts(installer, name, kUser, password, application);
    // The statistics application itself gets the proxy account (ZVStats,
    // the directory just made), and ZVWebStats too where a site holds it;
    // neither has a dedicated site of its own.
    for (const char* name : {"ZVStats", "ZVWebStats"})
      SetProxyAccountOnSites(installer, name, kUser, password, application);
    installer.writeLog("Setting default document");
    SetDefaultDocument(installer, root, "ZVStats", "default.asp");
    installer.writeLog("Updating registry");
    zv::tools::writeLocalValue(kWebStatsRoot, root);
  }
  wait.close();
  installer.writeLog("END INSTALLATION - WEBSTATS");
}

}  // namespace zv::installer
