// ASP.NET registration and version choice: the installed Framework
// versions, the version and platform an object's script maps use, missing
// script maps added, a version registered for a path with the Framework's
// aspnet_regiis, the worker identity stored with aspnet_setreg (its
// password on the program's standard input, never on its command line or
// in the log) and opened to the product's accounts, the ASP.NET web service
// extensions, and the dialog frmASPNETDetails.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/console/controls.h"
#include "tools/installer/installer.h"

namespace zv::installer {

std::string GetWindowsFolderPath();
std::string GetSystemFolderPath();
bool IsASPNETFolder(const std::string& folder);
std::string GetPlatformName(const std::string& frameworkFolderName);
std::string GetFrameworkFolderName(const std::string& platformName);
// The version folder names under <Windows folder>\Microsoft.NET\<framework>,
// in the order of the directory search.
std::vector<std::string> frameworkVersions(const std::string& frameworkFolderName);
// The Framework's tool of a version, "" when the version read from the
// metabase names no version folder of its own (".." or a path).
std::string frameworkTool(const std::string& frameworkFolderName, const std::string& version, const std::string& tool);

std::string GetASPNETVersion(const std::string& path);
std::string GetASPNETPlatform(const std::string& path);
void UpdateScriptMaps(Installer& installer, const std::string& path, const std::string& type,
                      const std::string& version, const std::string& platform);
void RegisterASPNETForPath(Installer& installer, const std::string& path, const std::string& version,
                           const std::string& platform);
void SetASPNETVersion(Installer& installer, const std::string& sitePath, const std::string& name,
                      const std::string& version, bool force, const std::string& platform);
void StoreASPNETIdentity(Installer& installer, const std::string& application, const std::string& user,
                         const std::string& password, const std::string& identity, bool grant);
void GrantASPNETIdentityKeyRead(Installer& installer, const std::string& application, const std::string& identity);
void EnableASPNETExtensions(const std::string& frameworkFolderName);

// The results of frmASPNETDetails.
struct AspNetDetails {
  bool applied = false;       // ASPNETDetailsApplied
  std::string version;        // SelectedFrameworkVersion
  std::string platform;       // SelectedFrameworkPlatform
};
AspNetDetails& aspNetDetails();
std::unique_ptr<zv::console::Form> newAspNetDetailsDialog(Installer& installer);
// GetCurrentASPNETVersion of the dialog.
std::string GetCurrentASPNETVersion(Installer& installer, const std::string& aliasName);

}  // namespace zv::installer
