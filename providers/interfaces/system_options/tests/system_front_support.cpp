// The temporary installation and child processes of the front tests.
#include "providers/interfaces/system_options/tests/system_front_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/registry_access.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "providers/interfaces/system_options/system_front.h"
#include "testsupport/processes.h"
#include "testsupport/temp_home.h"

namespace sotest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

// Used for the main process and again in each child, where the overwriting setenv replaces the log
// path inherited from the parent.
void pointInstallationAt(const std::string& home) {
  fs::create_directories(home + "/registry");
  fs::create_directories(home + "/run");
  fs::create_directories(home + "/logs");
  testsupport::PointInstallationAt(home);
  setenv("FAKE_SO_BACKEND_LOG", (home + "/backend-calls.log").c_str(), 1);
}

// Every installation of the run lives below one folder, removed afterwards;
// this process's own is "main", set before any code reads the variables.
testsupport::TempHome& root() {
  static testsupport::TempHome folder("system-front-tests", {});
  // The static's initializer runs once, after the folder exists, so later calls to root() do not
  // point the process back at "main". Children inherit the timeout set here, since
  // pointInstallationAt leaves it alone.
  static const bool mainFirst = [] {
    pointInstallationAt(folder.path("main"));
    // Remote replies come quickly or not at all.
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
    return true;
  }();
  (void)mainFirst;
  return folder;
}

// Forces root() to run during static initialization, ahead of the tests.
[[maybe_unused]] const bool rootFirst = (root(), true);

int childCount = 0;

}  // namespace

std::string HomeDirectory() { return getenv("ZELVANE_HOME"); }

// The assertions return from this function only; the caller carries on with the failure recorded.
// Without a currentProvider, providerDll is ignored, since there is no provider key to hold it.
void ConfigureSystemArea(std::optional<std::string> currentProvider, std::optional<std::string> providerDll) {
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR));
  ASSERT_TRUE(zv::reg::createKey(Hive::LocalMachine, kSystemAreaKey));
  if (!currentProvider) {
    zv::reg::deleteValue(Hive::LocalMachine, kSystemAreaKey, "Current Provider");
    return;
  }
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSystemAreaKey, "Current Provider", *currentProvider));
  // For a provider "Fake" this is kSystemAreaKey followed by "\Fake".
  std::string providerKey = std::string(kSystemAreaKey) + "\\" + *currentProvider;
  if (providerDll)
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, providerKey, "Provider DLL", *providerDll));
  else
    zv::reg::deleteValue(Hive::LocalMachine, providerKey, "Provider DLL");
}

// Loading happens in the constructor, so the area must be configured before the object is created.
LoadedFront::LoadedFront() : front(zv::sysopt::kSystemFrontDescription) { front.load(); }
LoadedFront::~LoadedFront() { front.unload(); }

int RunInChild(const std::function<void()>& body) {
  // The counter advances in the parent, before the child exists, giving child1, child2 and so on;
  // a count kept in the child would be lost with it.
  const std::string home = root().path("child" + std::to_string(++childCount));
  return testsupport::RunInChild([&] {
           pointInstallationAt(home);
           body();
           // A failed expectation in the child cannot mark the parent's test, so it travels as the
           // exit code, which the caller must check.
           return ::testing::Test::HasFailure() ? 1 : 0;
         }).exitCode;
}

void* OpenSystemFront() {
  void* library = dlopen(ZV_APP_DIR "/ZVAISO.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << dlerror();
  return library;
}

void* ExportOf(void* library, const char* name) {
  // With glibc a null handle means RTLD_DEFAULT and would search the whole program, so a failed
  // load skips the lookup.
  void* function = library != nullptr ? dlsym(library, name) : nullptr;
  EXPECT_NE(function, nullptr) << name;
  return function;
}

std::vector<BackendCall> BackendCalls() {
  std::vector<BackendCall> calls;
  const char* path = getenv("FAKE_SO_BACKEND_LOG");
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t')) fields.push_back(field);
    // getline yields no field after a final tab, so a line with an empty last value splits into
    // seven; padding to eight keeps the indexing below valid.
    fields.resize(8);
    calls.push_back({fields[0], atoi(fields[1].c_str()), fields[2], fields[3], fields[4], fields[5], fields[6],
                     fields[7]});
  }
  in.close();
  // Removing the log makes the next call return only what was written since this one.
  std::remove(path);
  return calls;
}

std::string AddressText(const void* address) {
  // Room for "0x", 16 hex digits and the terminator, 19 bytes on a 64-bit platform.
  char text[32];
  snprintf(text, sizeof text, "%p", address);
  return text;
}

std::vector<std::string> EventTexts() {
  std::vector<std::string> texts;
  for (const auto& event : zv::eventlog::readEvents())
    if (event.strings.size() > 1) texts.push_back(event.strings[1]);
  return texts;
}

int CountEvents(const std::string& text) {
  int count = 0;
  // Adds 1 for a text equal in full; a matching prefix does not count.
  for (const auto& seen : EventTexts()) count += seen == text;
  return count;
}

}  // namespace sotest
