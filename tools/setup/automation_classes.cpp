#include "tools/setup/automation_classes.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/loader.h"

namespace zv::setup {
namespace {

// The components that carry automation classes.
// The console's outside classes come last: ZVAOSO, ZVAOAM, ZVAOAU, ZVAOSV,
// ZVAODP, ZVAOSP, ZVAORA, ZVAOPS and ZVAOPC.
const char* const kComponents[] = {"ZVAOPO.DLL", "ZVAOSM.DLL", "ZVAOLS.DLL", "ZVAOMF.DLL", "ZVASP.DLL",
                                   "ZVAOSO.DLL", "ZVAOAM.DLL", "ZVAOAU.DLL", "ZVAOSV.DLL", "ZVAODP.DLL",
                                   "ZVAOSP.DLL", "ZVAORA.DLL", "ZVAOPS.DLL", "ZVAOPC.DLL"};

// The programs that serve classes of their own register them themselves.
const char* const kServingPrograms[] = {"zvmigagent"};

extern "C" char** environ;

// program -RegServer; false when it does not run or fails.
bool registerProgram(const std::string& program) {
  std::string argument0 = program, argument1 = "-RegServer";
  char* argv[] = {argument0.data(), argument1.data(), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The console snap-in libraries: the console first, then its extensions.
const char* const kConsoleLibraries[] = {"ZVAdmin.DLL",     "ZVAdminPOPS.DLL",     "ZVAdminIMAP.DLL",
                                         "ZVAdminSF.DLL",   "ZVAdminHTTPMail.DLL", "ZVAdminMTA.DLL",
                                         "ZVAdminSMTP.DLL", "ZVAdminPOPC.DLL",     "ZVAdminAV.DLL",
                                         "ZVAdminFiltering.DLL", "ZVAdminLS.DLL"};

template <size_t N>
AutomationRegistration registerLibraries(const std::string& appDirectory, const char* const (&libraries)[N]) {
  AutomationRegistration result;
  for (const char* component : libraries) {
    // Only the application directory: a copy elsewhere on PATH is not ours to register.
    std::string file = appDirectory + "/" + loader::sharedObjectName(component);
    loader::LibraryHandle library = loader::load(file);
    if (library == nullptr) continue;
    auto registerServer = reinterpret_cast<int32_t (*)()>(loader::symbol(library, "DllRegisterServer"));
    if (registerServer != nullptr && registerServer() == 0) {
      result.registered.push_back(component);
    } else {
      result.failed.push_back(component);
    }
    // Stays loaded: its runtime is torn down with the process.
  }
  for (const char* program : kServingPrograms) {
    std::string file = appDirectory + "/" + program;
    if (::access(file.c_str(), X_OK) != 0) continue;
    if (registerProgram(file)) result.registered.push_back(program);
    else result.failed.push_back(program);
  }
  return result;
}

}  // namespace

AutomationRegistration registerAutomationClasses(const std::string& appDirectory) {
  return registerLibraries(appDirectory, kComponents);
}

AutomationRegistration registerConsoleLibraries(const std::string& appDirectory) {
  return registerLibraries(appDirectory, kConsoleLibraries);
}

}  // namespace zv::setup
