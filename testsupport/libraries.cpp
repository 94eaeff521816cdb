// Libraries and provider areas of the tests.
#include "testsupport/libraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/registry.h"

namespace testsupport {

namespace fs = std::filesystem;

void* OpenLibraryOrDie(const char* path) {
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, ::dlerror());
    std::abort();
  }
  return library;
}

void* ExportOrDie(void* library, const char* name) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "missing export %s\n", name);
    std::abort();
  }
  return symbol;
}

void LinkLibraries(const std::string& folder, const std::vector<std::string>& sourceFolders) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  for (const std::string& source : sourceFolders) {
    for (const auto& entry : fs::directory_iterator(source, ignored)) {
      if (entry.path().extension() != ".so") continue;
      const fs::path link = fs::path(folder) / entry.path().filename();
      fs::remove(link, ignored);
      fs::create_symlink(entry.path(), link, ignored);
    }
  }
}

bool SelectProvider(const std::string& areaKey, const std::string& providerDll, const std::string& provider) {
  using zv::reg::Hive;
  return zv::reg::setString(Hive::LocalMachine, areaKey, "Current Provider", provider) &&
         zv::reg::setString(Hive::LocalMachine, areaKey + "\\" + provider, "Provider DLL", providerDll);
}

}  // namespace testsupport
