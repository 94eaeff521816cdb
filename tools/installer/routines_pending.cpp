// The routines that are not part of this build yet: each fails as a step
// does, with its name in the log line, and the run goes on.
#include "tools/installer/routines.h"

#include <initializer_list>

namespace zv::installer {

namespace {

// The text arguments are named, so that a log shows what the step was for.
[[noreturn]] void pending(const char* routine, std::initializer_list<std::string> arguments = {}) {
  std::string call = routine;
  if (arguments.size()) {
    call += "(";
    bool first = true;
    for (const auto& a : arguments) {
      call += (first ? "" : ", ") + a;
      first = false;
    }
    call += ")";
  }
  throw RoutineError(routine, 0, call + " is not part of this build yet");
}

}  // namespace

void InstallWebMail(Installer&, const InstallParams& params) {
  pending("InstallWebMail", {"web platform " + std::to_string(params.webPlatform)});
}
void InstallWebAdmin(Installer&, const InstallParams& params) {
  pending("InstallWebAdmin", {"web platform " + std::to_string(params.webPlatform)});
}
void InstallWebStats(Installer&, const InstallParams&) { pending("InstallWebStats"); }
void ConfigureAspNetIdentity(Installer&, const InstallParams&) { pending("ConfigureAspNetIdentity"); }
void RegisterSnapIns(Installer&, const InstallParams&) { pending("RegisterSnapIns"); }
void UnregisterSnapIns(Installer&, const InstallParams&) { pending("UnregisterSnapIns"); }
void RegisterSnapInsOnly(Installer&, const InstallParams&) { pending("RegisterSnapInsOnly"); }

bool PackageExists(Installer&, const std::string& package) { pending("PackageExists", {package}); }
void CreatePackage(Installer&, const std::string& package, const std::string& identity, const std::string&) {
  pending("CreatePackage", {package, identity});
}
void RemoveDLLFromPackage(Installer&, const std::string& package, const std::string& library) {
  pending("RemoveDLLFromPackage", {package, library});
}
void ShutdownPackage(Installer&, const std::string& package) { pending("ShutdownPackage", {package}); }
void TerminatePackage(Installer&, const std::string& package) { pending("TerminatePackage", {package}); }

void ControlAppPool(Installer&, const std::string& pool, const std::string& action) {
  pending("ControlAppPool", {pool, action});
}
void RemoveWebURI(Installer&, const std::string& webRoot, const std::string& application) {
  pending("RemoveWebURI", {webRoot, application});
}
void ConfigureWebApplication(Installer&, const std::string& application, const std::string& frameworkVersion,
                             bool flag, const std::string& platform) {
  pending("ConfigureWebApplication", {application, frameworkVersion, flag ? "True" : "False", platform});
}
std::string GetWebApplicationType(Installer&) { pending("GetWebApplicationType"); }
bool HasASPXScriptMap(Installer&, const std::string& path) { pending("HasASPXScriptMap", {path}); }

std::unique_ptr<zv::console::Form> newMainWindow() { return nullptr; }

}  // namespace zv::installer
