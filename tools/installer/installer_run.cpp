// The command line of zvinstaller.
#include "tools/installer/installer_run.h"

#include "common/settings/tables/installation.h"
#include "common/settings/tables/webadmin.h"
#include "common/settings/tables/webmail.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_dates.h"
#include "tools/common/tool_registry.h"
#include "tools/common/tool_strings.h"
#include "tools/installer/insert_line.h"
#include "tools/installer/processing_order.h"
#include "tools/installer/routines.h"
#include "tools/installer/table_repair.h"

namespace zv::installer {

namespace {

using zv::tools::upper;

const char* const kPackages[] = {"Zelvane", "Zelvane Administration", "Zelvane Statistics"};
constexpr char kDefaultWebRoot[] = "IIS://localhost/w3svc/1/ROOT";
constexpr char kWebMailSuffix[] = "/ZVWEBMAIL";

void runAutoList(Installer& installer, const InstallParams& params) {
  std::string list = zv::tools::readLocalString(zv::settings::installation::Auto);
  if (list.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    InstallParams step = params;
    if (item == "COMMON") {
      step.storeConfirmation = false;
      runStep(installer, "InstallCommon", [&] { InstallCommon(installer, step); });
    } else if (item == "WEBMAIL" || item == "ZEDAREZUZI") {
      runStep(installer, "InstallWebMailPlatform",
              [&] { InstallWebMailPlatform(installer, step, item == "WEBMAIL" ? 0 : 1); });
    } else if (item == "WEBADMIN" || item == "DARUREDEZOR") {
      runStep(installer, "InstallWebAdminPlatform",
              [&] { InstallWebAdminPlatform(installer, step, item == "WEBADMIN" ? 0 : 1); });
    } else if (item == "WEBSTATS") {
      runStep(installer, "InstallWebStats", [&] { InstallWebStats(installer, step); });
    } else if (item == "MMC") {
      runStep(installer, "RegisterSnapIns", [&] { RegisterSnapIns(installer, step); });
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void removePackageComponents(Installer& installer) {
  runStep(installer, "RemoveDLLFromPackage", [&] {
    if (PackageExists(installer, "Zelvane")) RemoveDLLFromPackage(installer, "Zelvane", "ZVAPWMS.DLL");
  });
}

void uninstall(Installer& installer, const std::string& action) {
  if (action == "WEBMAIL") {
    std::string root = zv::tools::readLocalString(zv::settings::webmail::WebRoot);
    if (root.empty()) root = kDefaultWebRoot;
    if (root.size() >= 10 && upper(root.substr(root.size() - 10)) == kWebMailSuffix) root.resize(root.size() - 10);
    runStep(installer, "RemoveWebURI", [&] { RemoveWebURI(installer, root, "ZVWebMail"); });
    removePackageComponents(installer);
    zv::tools::deleteLocalValue(zv::tools::rootSubkey("Services\\WebMail"), "WebRoot");
  } else if (action == "WEBADMIN") {
    std::string root = zv::tools::readLocalString(zv::settings::webadmin::WebRoot);
    runStep(installer, "RemoveWebURI", [&] { RemoveWebURI(installer, root, "ZVAdmin"); });
    zv::tools::deleteLocalValue(zv::tools::rootSubkey("Services\\WebAdmin"), "WebRoot");
  }
}

void shutDownPackages(Installer& installer) {
  for (const char* package : kPackages)
    runStep(installer, "ShutdownPackage", [&] {
      if (PackageExists(installer, package)) ShutdownPackage(installer, package);
    });
}

void runAction(Installer& installer, const std::string& action, InstallParams params) {
  std::string mode = upper(params.mode);
  if (action == "STANDARD") {
    installer.log().remove();
    params.storeConfirmation = mode != "/S";
    runStep(installer, "InstallCommon", [&] { InstallCommon(installer, params); });
    runStep(installer, "AutoRepairConfiguration", [&] { AutoRepairConfiguration(installer); });
  } else if (action == "GENERAL") {
    installer.writeLog("Running General starting on " + zv::tools::longDateNow() + " at " + zv::tools::longTimeNow());
    if (mode == "/SC") {
      shutDownPackages(installer);
    } else if (mode == "/TC") {
      for (const char* package : kPackages)
        runStep(installer, "TerminatePackage", [&] { TerminatePackage(installer, package); });
    }
  } else if (action == "ASPNET") {
    runStep(installer, "ConfigureAspNetIdentity", [&] { ConfigureAspNetIdentity(installer, params); });
  } else if (action == "WEBMAIL") {
    params.webPlatform = 0;
    runStep(installer, "InstallWebMail", [&] { InstallWebMail(installer, params); });
  } else if (action == "ZEDAREZUZI") {
    runStep(installer, "InstallWebMailPlatform", [&] { InstallWebMailPlatform(installer, params, 1); });
  } else if (action == "WEBADMIN") {
    params.webPlatform = 0;
    runStep(installer, "InstallWebAdmin", [&] { InstallWebAdmin(installer, params); });
  } else if (action == "DARUREDEZOR") {
    runStep(installer, "InstallWebAdminPlatform", [&] { InstallWebAdminPlatform(installer, params, 1); });
  } else if (action == "CHECKENV") {
    runStep(installer, "CheckEnvironment", [&] {
      if (GetWebApplicationType(installer) == "ASPX" && !HasASPXScriptMap(installer, "IIS://LOCALHOST/W3SVC"))
        installer.ui().MsgBox(
            "Warning: ASP.NET does not seem to have been configured for IIS. You may need to run the "
            "aspnet_regiis.exe utility to ensure that ASP.NET is configured correctly.",
            zv::console::MsgButtons::Ok, zv::console::MsgIcon::Error, "ASP.NET Installation Problem");
    });
  } else if (action == "WEBSTATS") {
    runStep(installer, "InstallWebStats", [&] { InstallWebStats(installer, params); });
  } else if (action == "HARDEN") {
    runStep(installer, "ToggleServerPolicy", [&] { ToggleServerPolicy(installer, params); });
  } else if (action == "SETVDIRS") {
    for (const char* application : {"ZVWebMail", "ZVAdmin"})
      runStep(installer, "ConfigureWebApplication",
              [&] { ConfigureWebApplication(installer, application, "", false, "32-Bit"); });
  } else if (action == "AV") {
    runStep(installer, "RebuildFilterProcessingOrder", [] { RebuildFilterProcessingOrder(); });
  } else if (action == "ANTISPAM") {
    runStep(installer, "RebuildDNSBlacklistProcessingOrder", [] { RebuildDNSBlacklistProcessingOrder(); });
  } else if (action == "MMCDEREG") {
    runStep(installer, "UnregisterSnapIns", [&] { UnregisterSnapIns(installer, params); });
  } else if (action == "MMCREG") {
    runStep(installer, "RegisterSnapInsOnly", [&] { RegisterSnapInsOnly(installer, params); });
  } else if (action == "MMC") {
    runStep(installer, "RegisterSnapIns", [&] { RegisterSnapIns(installer, params); });
  } else if (action == "STOP") {
    runStep(installer, "ControlAppPool", [&] { ControlAppPool(installer, "ZelvaneAppPool", "Stop"); });
    shutDownPackages(installer);
  } else if (action == "START") {
    runStep(installer, "ControlAppPool", [&] { ControlAppPool(installer, "ZelvaneAppPool", "Start"); });
  }
}

}  // namespace

std::vector<std::string> commandTokens(const std::string& commandLine) {
  std::vector<std::string> tokens;
  size_t start = 0;
  for (;;) {
    size_t blank = commandLine.find(' ', start);
    tokens.push_back(commandLine.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
    if (blank == std::string::npos) return tokens;
    start = blank + 1;
  }
}

bool WorksOnInstallationOnly(const std::string& commandLine) {
  std::vector<std::string> tokens = commandTokens(commandLine);
  if (tokens.size() < 2) return false;
  if (tokens[0] == "/INSLINE") return true;
  const std::string mode = tokens.size() > 2 ? upper(tokens[2]) : "";
  if (mode == "/AUTO" || mode == "/PR" || mode == "/U") return false;
  return tokens[1] == "AV" || tokens[1] == "ANTISPAM";
}

void RunCommandLine(Installer& installer, const std::string& commandLine, std::istream& input) {
  std::vector<std::string> tokens = commandTokens(commandLine);
  if (tokens.size() < 2) return;
  if (tokens[0] == "/INSLINE") {
    runStep(installer, "InsertLine", [&] { InsertLine(installer, commandLine); });
    return;
  }
  auto token = [&](size_t n) { return n < tokens.size() ? tokens[n] : std::string(); };

  InstallParams params;
  params.password = token(0);
  if (params.password == "-") {
    // The password is no argument that other users of the machine can read.
    params.password.clear();
    if (std::getline(input, params.password) && !params.password.empty() && params.password.back() == '\r')
      params.password.pop_back();
  }
  installer.keepSecret(params.password);
  std::string action = token(1);
  params.mode = token(2);
  params.debug = upper(token(2)) == "DEBUG" || upper(token(3)) == "DEBUG";

  std::string mode = upper(params.mode);
  if (mode == "/AUTO") {
    runAutoList(installer, params);
  } else if (mode == "/PR") {
    removePackageComponents(installer);
  } else if (mode == "/U") {
    uninstall(installer, action);
  } else {
    runAction(installer, action, params);
  }
  installer.writeLog("Finished installation procedure on " + zv::tools::longDateNow() + " at " +
                     zv::tools::longTimeNow());
}

void InstallWebMailPlatform(Installer& installer, InstallParams params, int platform) {
  params.webPlatform = platform;
  InstallWebMail(installer, params);
}

void InstallWebAdminPlatform(Installer& installer, InstallParams params, int platform) {
  params.webPlatform = platform;
  InstallWebAdmin(installer, params);
}

}  // namespace zv::installer
