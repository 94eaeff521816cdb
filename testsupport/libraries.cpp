// Libraries and provider areas of the tests.
#include "testsupport/libraries.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/registry.h"
#include "testsupport/temp_home.h"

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

ReadableAppFolder::ReadableAppFolder(const std::string& sourceFolder)
    : path_(MakeTempFolder("readable-app")), owner_(::getpid()) {
  ::chmod(path_.c_str(), 0755);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sourceFolder, error)) {
    const fs::path target = fs::path(path_) / entry.path().filename();
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      fs::create_symlink(fs::read_symlink(entry.path(), error), target, error);
    } else if (S_ISREG(info.st_mode)) {
      // Others must be able to read it (and run a program).
      const bool readable = (info.st_mode & S_IROTH) && (!(info.st_mode & S_IXUSR) || (info.st_mode & S_IXOTH));
      if (!readable || ::link(entry.path().c_str(), target.c_str()) != 0) {
        fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
        if (!error) ::chmod(target.c_str(), (info.st_mode & S_IXUSR) ? 0755 : 0644);
      }
    } else {
      continue;
    }
    if (error && error_.empty()) error_ = target.string() + ": " + error.message();
    error.clear();
  }
  if (error && error_.empty()) error_ = sourceFolder + ": " + error.message();
}

ReadableAppFolder::~ReadableAppFolder() {
  if (::getpid() != owner_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool SelectProvider(const std::string& areaKey, const std::string& providerDll, const std::string& provider) {
  using zv::reg::Hive;
  return zv::reg::setString(Hive::LocalMachine, areaKey, "Current Provider", provider) &&
         zv::reg::setString(Hive::LocalMachine, areaKey + "\\" + provider, "Provider DLL", providerDll);
}

}  // namespace testsupport
