// Child processes and fresh installations for the front tests.
#include "providers/interfaces/tests/front_test_support.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/temp_home.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;

// All cases' installations live below one folder, removed after the run.
// Nothing in this process may touch a real installation: it has its own
// below "parent", set before anything reads the variables.
testsupport::TempHome& installationRoot() {
  static testsupport::TempHome root("front-tests", {});
  static const bool parentFirst =
      (testsupport::PointInstallationAt(root.path("parent"), root.path("parent/events.log")), true);
  (void)parentFirst;
  return root;
}

[[maybe_unused]] const bool rootFirst = (installationRoot(), true);

int childCount = 0;

// A fresh installation for the child about to run; set before the child
// first uses the registry or the event log.
void useFreshInstallation(const std::string& home) {
  fs::create_directories(home + "/registry");
  fs::create_directories(home + "/run");
  testsupport::PointInstallationAt(home, home + "/events.log");
  setenv("FAKE_PO_BACKEND_LOG", (home + "/backend-calls.log").c_str(), 1);
}

}  // namespace

ChildOutcome runInChild(const std::function<void()>& body) {
  const std::string home = installationRoot().path("case" + std::to_string(++childCount));
  return testsupport::RunInChild(
      [&] {
        useFreshInstallation(home);
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
      },
      home + ".stdout");
}

void configureArea(const char* areaKey, std::optional<std::string> currentProvider,
                   std::optional<std::string> providerDll) {
  using zv::reg::Hive;
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Zelvane\\Zelvane", "Application Directory",
                                 ZV_APP_DIR));
  ASSERT_TRUE(zv::reg::createKey(Hive::LocalMachine, areaKey));
  if (currentProvider) {
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, areaKey, "Current Provider", *currentProvider));
    if (providerDll) {
      ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(areaKey) + "\\" + *currentProvider,
                                     "Provider DLL", *providerDll));
    }
  }
}

void* openPostofficeFront() {
  void* front = dlopen(ZV_APP_DIR "/ZVAIPO.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(front, nullptr) << dlerror();
  return front;
}

void* exportOf(void* library, const char* name) {
  void* function = library ? dlsym(library, name) : nullptr;
  EXPECT_NE(function, nullptr) << name;
  return function;
}

std::vector<BackendCall> backendCalls() {
  std::vector<BackendCall> calls;
  const char* path = getenv("FAKE_PO_BACKEND_LOG");
  if (path == nullptr) return calls;
  std::ifstream in(path);
  BackendCall call;
  while (in >> call.exportName >> call.firstAddress >> call.secondAddress >> call.firstBytes >> call.secondBytes)
    calls.push_back(call);
  return calls;
}

std::string addressText(const void* address) {
  char text[32];
  snprintf(text, sizeof text, "%p", address);
  return text;
}

std::string hexOf(const void* bytes, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

}  // namespace fronttest
