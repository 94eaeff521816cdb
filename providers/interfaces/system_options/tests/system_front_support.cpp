// The temporary installation and child processes of the front tests.
#include "providers/interfaces/system_options/tests/system_front_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/sysutil.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "providers/interfaces/system_options/system_front.h"

namespace sotest {
namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

std::string& rootFolder() {
  static std::string folder;
  return folder;
}

void pointInstallationAt(const std::string& home) {
  fs::create_directories(home + "/registry");
  fs::create_directories(home + "/run");
  fs::create_directories(home + "/logs");
  setenv("ZELVANE_HOME", home.c_str(), 1);
  setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
  setenv("ZELVANE_EVENT_LOG", (home + "/logs/events.log").c_str(), 1);
  setenv("FAKE_SO_BACKEND_LOG", (home + "/backend-calls.log").c_str(), 1);
}

// Static initialisation: before any code reads the variables.
struct EnvironmentFirst {
  EnvironmentFirst() {
    char pattern[] = "/tmp/system-front-tests-XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    rootFolder() = pattern;
    pointInstallationAt(rootFolder() + "/main");
    // Remote replies come quickly or not at all.
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
  }
} environmentFirst;

class RemoveRoot : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(rootFolder(), ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const removeRoot = ::testing::AddGlobalTestEnvironment(new RemoveRoot);

int childCount = 0;

}  // namespace

std::string HomeDirectory() { return getenv("ZELVANE_HOME"); }

void ConfigureSystemArea(std::optional<std::string> currentProvider, std::optional<std::string> providerDll) {
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR));
  ASSERT_TRUE(zv::reg::createKey(Hive::LocalMachine, kSystemAreaKey));
  if (!currentProvider) {
    zv::reg::deleteValue(Hive::LocalMachine, kSystemAreaKey, "Current Provider");
    return;
  }
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSystemAreaKey, "Current Provider", *currentProvider));
  std::string providerKey = std::string(kSystemAreaKey) + "\\" + *currentProvider;
  if (providerDll)
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, providerKey, "Provider DLL", *providerDll));
  else
    zv::reg::deleteValue(Hive::LocalMachine, providerKey, "Provider DLL");
}

LoadedFront::LoadedFront() : front(zv::sysopt::kSystemFrontDescription) { front.load(); }
LoadedFront::~LoadedFront() { front.unload(); }

int RunInChild(const std::function<void()>& body) {
  std::string home = rootFolder() + "/child" + std::to_string(++childCount);
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    pointInstallationAt(home);
    body();
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void* OpenSystemFront() {
  void* library = dlopen(ZV_APP_DIR "/ZVAISO.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << dlerror();
  return library;
}

void* ExportOf(void* library, const char* name) {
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
    fields.resize(8);
    calls.push_back({fields[0], atoi(fields[1].c_str()), fields[2], fields[3], fields[4], fields[5], fields[6],
                     fields[7]});
  }
  in.close();
  std::remove(path);
  return calls;
}

std::string AddressText(const void* address) {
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
  for (const auto& seen : EventTexts()) count += seen == text;
  return count;
}

}  // namespace sotest
