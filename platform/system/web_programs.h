// The web set-up's outside programs as stand-ins (see programs.h):
//
//   regsvr32 [/u] [/s] FILE
//     loads FILE through the platform loader and calls its
//     DllRegisterServer (DllUnregisterServer with /u); exit 0 when that
//     answered 0. /s only keeps it quiet (it never shows a box here).
//   aspnet_regiis -s PATH       (from a Framework version folder)
//     points the .aspx, .ascx and .axd script maps of IIS://localhost/PATH
//     at the aspnet_isapi.dll of the program's own folder, the others kept.
//   aspnet_regiis -ga ACCOUNT
//     records the account's access to the metabase (the web service's
//     AspNetAccessAccounts); the account must exist.
//   aspnet_setreg -k:KEY -u:USER
//     reads the password as the first line of standard input and writes
//     the sealed user name and password (userName, password) under
//     HKLM\KEY\ASPNET_SETREG.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace zv::system {

int regsvr32Program(const std::vector<std::string>& args, std::ostream& out);
// programPath: the path the program was started by (its folder is the
// Framework version it belongs to).
int aspnetRegiisProgram(const std::string& programPath, const std::vector<std::string>& args, std::ostream& out);
int aspnetSetregProgram(const std::vector<std::string>& args, std::istream& in, std::ostream& out);

// The Framework folders of the stand-in Windows folder: made when the
// Windows folder has no Microsoft.NET folder yet, with one version
// (v2.0.50727) under Framework: its aspnet_isapi.dll marker, the link
// aspnet_regiis and CONFIG/machine.config.
void ensureFrameworkFolders();
// A version folder's pieces, for tests and fixtures: the marker, the link
// to zvsystem and a machine.config with the processModel attributes given.
// False when a piece could not be made.
bool makeFrameworkVersion(const std::string& frameworkFolder, const std::string& version,
                          const std::string& processModelAttributes = "autoConfig=\"true\"");

}  // namespace zv::system
