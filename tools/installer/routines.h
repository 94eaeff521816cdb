// The installation routines and the operations they share, as the entry
// (installer_run.h) and the main window call them. Those defined in
// routines_pending.cpp are not part of this build yet: each raises a
// RoutineError, which its caller logs as a failed step ("Error in
// <routine> 0 ... is not part of this build yet") before the run goes on.
// A routine that comes replaces its definition there.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/console/controls.h"
#include "tools/installer/installer.h"

namespace zv::installer {

// A failure a routine passes to its caller.
class RoutineError : public std::runtime_error {
 public:
  RoutineError(std::string routine, long number, const std::string& description)
      : std::runtime_error(description), routine_(std::move(routine)), number_(number) {}
  const std::string& routine() const { return routine_; }
  long number() const { return number_; }

 private:
  std::string routine_;
  long number_;
};

// ---- General set-up (install_common.cpp), strict policy (server_policy.cpp).
void InstallCommon(Installer& installer, const InstallParams& params);
void ToggleServerPolicy(Installer& installer, const InstallParams& params);

// ---- Web set-ups, ASP.NET, snap-ins (web set-up).
void InstallWebMail(Installer& installer, const InstallParams& params);
void InstallWebAdmin(Installer& installer, const InstallParams& params);
void InstallWebStats(Installer& installer, const InstallParams& params);
void ConfigureAspNetIdentity(Installer& installer, const InstallParams& params);
void RegisterSnapIns(Installer& installer, const InstallParams& params);
void UnregisterSnapIns(Installer& installer, const InstallParams& params);
void RegisterSnapInsOnly(Installer& installer, const InstallParams& params);

// COM+ applications.
bool PackageExists(Installer& installer, const std::string& package);
void CreatePackage(Installer& installer, const std::string& package, const std::string& identity,
                   const std::string& password);
void RemoveDLLFromPackage(Installer& installer, const std::string& package, const std::string& library);
void ShutdownPackage(Installer& installer, const std::string& package);
void TerminatePackage(Installer& installer, const std::string& package);

// The IIS metabase and ASP.NET.
void ControlAppPool(Installer& installer, const std::string& pool, const std::string& action);
void RemoveWebURI(Installer& installer, const std::string& webRoot, const std::string& application);
void ConfigureWebApplication(Installer& installer, const std::string& application, const std::string& frameworkVersion,
                             bool flag, const std::string& platform);
std::string GetWebApplicationType(Installer& installer);
bool HasASPXScriptMap(Installer& installer, const std::string& path);

// The main window, frmMain (null while it is not part of this build).
std::unique_ptr<zv::console::Form> newMainWindow();

// ---- Built here.
// The platform-specific steps of the web set-ups run for 0 or 1 only.
inline bool IsLegacyPlatform(int platform) { return platform == 0; }
inline bool IsAspNetPlatform(int platform) { return platform == 1; }
// InstallWebMail / InstallWebAdmin with the platform given.
void InstallWebMailPlatform(Installer& installer, InstallParams params, int platform);
void InstallWebAdminPlatform(Installer& installer, InstallParams params, int platform);

}  // namespace zv::installer
