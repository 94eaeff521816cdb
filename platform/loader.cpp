// The one library loader. A Windows library name becomes "<base>.so": the
// ".DLL" (any case) is dropped and the file is matched without regard to case
// in the named folder, or, for a bare name, in the application directory, the
// running program's own folder and each folder of PATH, in that order.
#include "platform/loader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/home.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/trusted_files.h"

namespace zv::loader {
namespace {

thread_local std::string threadErrorText;

constexpr uint32_t kModuleNotFound = 126;
constexpr uint32_t kProcedureNotFound = 127;

bool isRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file of folder named fileName without regard to case (exact first).
std::string findInFolder(const std::string& folder, const std::string& fileName) {
  if (folder.empty()) return {};
  std::string resolvedFolder = path::resolve(folder);
  std::string exact = path::join(resolvedFolder, fileName);
  if (isRegularFile(exact)) return exact;
  DIR* dir = opendir(resolvedFolder.c_str());
  if (dir == nullptr) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    if (!path::equalNoCase(entry->d_name, fileName)) continue;
    if (!best.empty() && !path::listingLess(entry->d_name, best)) continue;
    if (isRegularFile(path::join(resolvedFolder, entry->d_name))) best = entry->d_name;
  }
  closedir(dir);
  return best.empty() ? std::string() : path::join(resolvedFolder, best);
}

std::string programFolder() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return path::parent(std::string(buffer, static_cast<size_t>(n)));
}

}  // namespace

std::string sharedObjectName(std::string_view name) {
  std::string base = path::fileName(path::toNative(name));
  if (base.size() > 4 && path::equalNoCase(std::string_view(base).substr(base.size() - 4), ".dll"))
    base.resize(base.size() - 4);
  else if (base.size() > 3 && path::equalNoCase(std::string_view(base).substr(base.size() - 3), ".so"))
    base.resize(base.size() - 3);
  return base.empty() ? base : base + ".so";
}

std::string locate(std::string_view name, std::string_view applicationDirectory) {
  std::string native = path::toNative(name);
  std::string file = sharedObjectName(native);
  if (file.empty()) return {};
  if (native.find('/') != std::string::npos) {
    std::string folder = path::parent(native);
    return findInFolder(folder.empty() ? "/" : folder, file);
  }
  std::vector<std::string> folders;
  if (!applicationDirectory.empty()) {
    folders.emplace_back(applicationDirectory);
  } else if (auto configured = reg::getString(reg::Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane",
                                              "Application Directory")) {
    folders.push_back(path::toNative(*configured));
  }
  folders.push_back(programFolder());
  if (const char* searchPath = std::getenv("PATH")) {
    std::string_view rest = searchPath;
    for (;;) {
      size_t colon = rest.find(':');
      std::string_view part = rest.substr(0, colon);
      // An empty entry would mean the current folder: a library planted
      // there must not be picked up.
      if (!part.empty()) folders.emplace_back(part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const std::string& folder : folders) {
    std::string found = findInFolder(folder, file);
    if (!found.empty()) return found;
  }
  return {};
}

LibraryHandle load(std::string_view name, std::string_view applicationDirectory, Binding binding) {
  std::string file = locate(name, applicationDirectory);
  if (file.empty()) {
    threadErrorText = std::string(name) + ": library not found";
    path::setLastError(kModuleNotFound);
    return nullptr;
  }
  if (trusted::checksCode()) {
    // A privileged process loads only what none but root could have put there.
    trusted::Opened checked = trusted::open(file);
    if (!checked) {
      threadErrorText = file + ": not loaded: " + (checked.refusal.empty() ? "it is gone" : checked.refusal);
      path::setLastError(checked.error == 5 ? 5 : kModuleNotFound);
      return nullptr;
    }
    file = checked.path;
  }
  void* handle = dlopen(file.c_str(), (binding == Binding::Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    threadErrorText = text ? text : file + ": cannot be loaded";
    path::setLastError(kModuleNotFound);
  }
  return handle;
}

void* symbol(LibraryHandle lib, const char* exportName) {
  if (lib == nullptr || exportName == nullptr) {
    threadErrorText = "no library";
    path::setLastError(kProcedureNotFound);
    return nullptr;
  }
  dlerror();
  void* address = dlsym(lib, exportName);
  if (address == nullptr) {
    const char* text = dlerror();
    threadErrorText = text ? text : std::string(exportName) + ": export not found";
    path::setLastError(kProcedureNotFound);
  }
  return address;
}

void unload(LibraryHandle lib) {
  if (lib != nullptr) dlclose(lib);
}

std::string lastErrorText() { return threadErrorText; }

}  // namespace zv::loader
