// The automation components' classes, registered by ProgID so that scripts
// and programs can create their objects, and the console's snap-ins: each
// library built into the application directory is loaded and its
// DllRegisterServer called, and each program there that serves classes of
// its own is run with -RegServer.
#pragma once

#include <string>
#include <vector>

namespace zv::setup {

// The components found and registered; a component that is not built is
// skipped, one that fails to register is named in failed.
struct AutomationRegistration {
  std::vector<std::string> registered;
  std::vector<std::string> failed;
};
AutomationRegistration registerAutomationClasses(const std::string& appDirectory);
// The console's snap-in libraries (the console ZVAdmin and the extensions
// that attach to its node types), registered the same way so that
// zelvane-admin loads them.
AutomationRegistration registerConsoleLibraries(const std::string& appDirectory);

}  // namespace zv::setup
