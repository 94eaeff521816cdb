#include "tools/setup/automation_classes.h"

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

}  // namespace

AutomationRegistration registerAutomationClasses(const std::string& appDirectory) {
  AutomationRegistration result;
  for (const char* component : kComponents) {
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
  return result;
}

}  // namespace zv::setup
