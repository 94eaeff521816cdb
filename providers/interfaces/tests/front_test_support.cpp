// Child processes and fresh installations for the front tests.
#include "providers/interfaces/tests/front_test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry.h"

namespace fronttest {
namespace {

namespace fs = std::filesystem;

// All cases' installations live below one folder, removed after the run.
class InstallationRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/front_tests.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Nothing in this process may touch a real installation.
    setenv("ZELVANE_HOME", (root_ + "/parent").c_str(), 1);
    setenv("ZELVANE_REGISTRY", (root_ + "/parent/registry").c_str(), 1);
    setenv("ZELVANE_RUN_DIR", (root_ + "/parent/run").c_str(), 1);
    setenv("ZELVANE_EVENT_LOG", (root_ + "/parent/events.log").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  static const std::string& root() { return root_; }

 private:
  static inline std::string root_;
};

[[maybe_unused]] ::testing::Environment* const installationRoot =
    ::testing::AddGlobalTestEnvironment(new InstallationRoot);

int childCount = 0;

// A fresh installation for the child about to run; set before the child
// first uses the registry or the event log.
void useFreshInstallation(const std::string& home) {
  fs::create_directories(home + "/registry");
  fs::create_directories(home + "/run");
  setenv("ZELVANE_HOME", home.c_str(), 1);
  setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  setenv("ZELVANE_RUN_DIR", (home + "/run").c_str(), 1);
  setenv("ZELVANE_EVENT_LOG", (home + "/events.log").c_str(), 1);
  setenv("FAKE_PO_BACKEND_LOG", (home + "/backend-calls.log").c_str(), 1);
}

}  // namespace

ChildOutcome runInChild(const std::function<void()>& body) {
  std::string home = InstallationRoot::root() + "/case" + std::to_string(++childCount);
  std::string capture = home + ".stdout";
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    useFreshInstallation(home);
    int fd = open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) _exit(3);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    body();
    fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  ChildOutcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(capture, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  outcome.output = text.str();
  return outcome;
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
