// modCOMPlus: the component services applications of the web components
// ("Zelvane", "Zelvane Administration", "Zelvane Statistics"), over the
// catalog of platform/system/complus_catalog.h: the application catalog
// on Windows 2000 and later, the package catalog on Windows NT 4.0 (the
// same store, walked by index from the last down). Progress and failures
// go to the installer log; only PackageExists answers.
//
// TerminatePackage ends only the processes the catalog recorded as
// started for that application, and each only while it is still the
// process recorded (its start time and executable), never a number that
// has since been given to another process.
#pragma once

#include <string>

#include "tools/installer/installer.h"

namespace zv::installer {

void SetPackageIdentity(Installer& installer, const std::string& package, const std::string& identity,
                        const std::string& password);
void AddDLLToPackage(Installer& installer, const std::string& package, const std::string& library);
void RemoveDLLFromAllPackages(Installer& installer, const std::string& library);
// modMain.GetFileNameOfPath: the name of the file as the file system
// spells it, or the path unchanged when there is no such file.
std::string GetFileNameOfPath(const std::string& path);
// Whether a component's library path belongs to the library text d.
bool libraryMatches(const std::string& componentDll, const std::string& d);

}  // namespace zv::installer
