// Loading ZVAISO for its GetOption.
#include "providers/interfaces/directory/option_provider.h"

#include <mutex>

#include "common/sysutil.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::directory {

namespace {

using GetOptionFunction = int (*)(int scope, const char* query, const char* optionName, char* value);

// Never destroyed: the detach may run after the library's static objects are gone.
std::mutex& providerMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
zv::loader::LibraryHandle optionLibrary = nullptr;
GetOptionFunction getOption = nullptr;

// Under providerMutex. A library without GetOption stays loaded, unused.
void loadLocked() {
  if (optionLibrary != nullptr) return;
  char applicationDirectory[1024] = "";
  if (!GetApplicationDirectory(applicationDirectory)) return;
  optionLibrary = zv::loader::load(zv::path::join(applicationDirectory, "ZVAISO.DLL"));
  if (optionLibrary != nullptr)
    getOption = reinterpret_cast<GetOptionFunction>(zv::loader::symbol(optionLibrary, "GetOption"));
}

}  // namespace

void LoadOptionProvider() {
  std::lock_guard lock(providerMutex());
  loadLocked();
}

void FreeOptionProvider() {
  std::lock_guard lock(providerMutex());
  if (optionLibrary != nullptr) zv::loader::unload(optionLibrary);
  optionLibrary = nullptr;
  getOption = nullptr;
}

int GetProviderOption(int scope, const char* query, const char* optionName, char* value) {
  value[0] = '\0';
  GetOptionFunction function;
  {
    std::lock_guard lock(providerMutex());
    loadLocked();
    function = getOption;
  }
  if (function == nullptr) return 0;
  return function(scope, query, optionName, value);
}

}  // namespace zv::directory
