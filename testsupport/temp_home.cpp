// The temporary installation of a test program.
#include "testsupport/temp_home.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

namespace {

std::string makeFolder(const std::string& prefix) {
  // TMPDIR names another folder (the fuzz runs take /dev/shm, where the
  // store's syncs cost nothing).
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// The folders MakeTempFolder made, removed when the process that made them
// exits (a forked child that exits leaves them to its parent).
struct MadeFolders {
  std::mutex lock;
  std::vector<std::pair<pid_t, std::string>> folders;
};
MadeFolders& madeFolders() {
  // Never destroyed: the removal at exit may run after static destructors.
  static MadeFolders* made = new MadeFolders;
  return *made;
}
void removeMadeFolders() {
  MadeFolders& made = madeFolders();
  std::lock_guard<std::mutex> guard(made.lock);
  std::error_code ignored;
  for (const auto& [owner, folder] : made.folders)
    if (owner == ::getpid()) fs::remove_all(folder, ignored);
}

}  // namespace

std::string MakeTempFolder(const std::string& prefix) {
  std::string folder = makeFolder(prefix);
  MadeFolders& made = madeFolders();
  std::lock_guard<std::mutex> guard(made.lock);
  if (made.folders.empty()) std::atexit(removeMadeFolders);
  made.folders.emplace_back(::getpid(), folder);
  return folder;
}

void PointInstallationAt(const std::string& home, const std::string& eventLog) {
  ::setenv("ZELVANE_HOME", home.c_str(), 1);
  ::setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  ::setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
  ::setenv("ZELVANE_EVENT_LOG", (eventLog.empty() ? home + "/logs/events.log" : eventLog).c_str(), 1);
  // A resolver configuration that names no server (a missing file lists
  // none): look-ups never leave the machine. One set already is kept.
  ::setenv("ZELVANE_RESOLV_CONF", (home + "/resolv.conf").c_str(), 0);
}

TempHome::TempHome(const std::string& prefix, std::initializer_list<const char*> folders, const char* keepVariable)
    : root_(makeFolder(prefix)), keepVariable_(keepVariable ? keepVariable : ""), owner_(::getpid()) {
  for (const char* folder : folders) fs::create_directories(path(folder));
  PointInstallationAt(root_);
}

TempHome::~TempHome() {
  if (::getpid() != owner_) return;
  if (!keepVariable_.empty() && std::getenv(keepVariable_.c_str()) != nullptr) return;
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

namespace {

// A test program that reaches the installation before it has made its own
// reaches this throw-away one, never the default installation.
struct FallbackInstallation {
  std::optional<TempHome> home;
  FallbackInstallation() {
    if (std::getenv("ZELVANE_HOME") == nullptr && std::getenv("ZELVANE_REGISTRY") == nullptr)
      home.emplace("test-fallback-home");
  }
};
FallbackInstallation fallbackInstallation;

}  // namespace

}  // namespace testsupport
