// The service control exports of the built ZVAISO.so against a real small
// service: the framework's sample service, registered in the temporary
// registry with -install and made one of the suite's by a ServiceName under
// Services. Only the pid-file service manager is used.
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "providers/interfaces/system_options/service_control_record.h"
#include "providers/interfaces/system_options/tests/system_front_support.h"
#include "testsupport/dependencies.h"

// Loads the library once for the suite, then drives its service exports against a freshly
// registered sample service in each test. A call goes through a shared helper that checks the
// return value and hands back the printed text, while the true state is polled separately and read
// from marker files the sample leaves in the home folder. Whether start and stop are allowed turns
// on one registry value, the ServiceName under the suite's Services key, which the tests change
// between calls. Cleanup goes through the service layer directly, so it does not depend on that
// value.
extern char** environ;

namespace {

namespace svc = zv::service;
using zv::reg::Hive;

constexpr char kSampleProgram[] = ZV_TEST_BIN_DIR "/svc-sample";
constexpr char kService[] = "SvcSample";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\SvcSample";
constexpr char kSuiteServicesKey[] = ZV_ROOT_KEY "\\Services";
constexpr char kSuiteEntryKey[] = ZV_ROOT_KEY "\\Services\\Sample";
// Bounds both the polling in waitForState and the stop in TearDown, in milliseconds.
constexpr int kWaitMs = 10000;

using ServiceCall = int (*)(ServiceRecord*);

// Runs the sample program with one switch, its output discarded; its exit code.
int runSample(const char* switchText) {
  // posix_spawn wants a null-terminated array of non-const pointers, hence the casts.
  char* argv[] = {const_cast<char*>(kSampleProgram), const_cast<char*>(switchText), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The redirections take effect in the child only, so the test's own stdout and stderr stay as
  // they are.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, kSampleProgram, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn comes back as an error number and leaves no child to wait for. It is folded
  // into -1, which no normal exit code can equal.
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // An exit with code 3 gives 3; a child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string marker(const char* name) { return sotest::HomeDirectory() + "/svc-sample." + name; }

ServiceRecord sampleRecord() {
  // Zeroing the record first means that any DisplayName or Status seen after a call was written by
  // that call.
  ServiceRecord r{};
  strcpy(r.ServiceName, kService);
  return r;
}

class ServiceControlSample : public ::testing::Test {
 protected:
  // Runs once, before the first SetUp. A failed load or lookup is not reported here: the pointers
  // stay null and SetUp's assertions fail each test instead.
  static void SetUpTestSuite() {
    front = dlopen(ZV_APP_DIR "/ZVAISO.so", RTLD_NOW | RTLD_LOCAL);
    if (front == nullptr) return;
    findFirst = exportOf("ZVServiceFindFirst");
    findNext = exportOf("ZVServiceFindNext");
    getStatus = exportOf("ZVServiceGetStatus");
    start = exportOf("ZVServiceStart");
    stop = exportOf("ZVServiceStop");
  }
  static ServiceCall exportOf(const char* name) { return reinterpret_cast<ServiceCall>(dlsym(front, name)); }

  void SetUp() override {
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    unsetenv("ZELVANE_SERVICE_NAME");
    ZV_REQUIRE_BUILT(access(kSampleProgram, X_OK) == 0, std::string("the sample service ") + kSampleProgram);
    ASSERT_NE(front, nullptr) << dlerror();
    ASSERT_TRUE(findFirst && findNext && getStatus && start && stop);
    // Markers outlive a test. The first test leaves "stop-routine" behind, and the second expects
    // it to be absent, so old ones must go before the service runs again.
    for (const char* name : {"started", "stop-routine", "stopped"}) unlink(marker(name).c_str());
    zv::reg::deleteKey(Hive::LocalMachine, kServiceKey);
    // Registration has to precede the suite entry below: the first makes the service known to the
    // service layer, the second makes the exports accept it.
    ASSERT_EQ(runSample("-install"), 0);
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSuiteEntryKey, "ServiceName", kService));
  }
  void TearDown() override {
    svc::Status status;
    // Asks the service layer rather than the exports, because the second test ends with the
    // service running under an entry that names SvcOther, where the stop export refuses. The
    // service is stopped before its registration is deleted.
    if (svc::query(kService, status) && status.currentState != svc::SERVICE_STOPPED) svc::stop(kService, kWaitMs);
    zv::reg::deleteKey(Hive::LocalMachine, kServiceKey);
    zv::reg::deleteKey(Hive::LocalMachine, kSuiteServicesKey);
  }

  // Calls an export with stdout captured; the lines it wrote.
  static std::string call(ServiceCall function, ServiceRecord& record, int expected) {
    testing::internal::CaptureStdout();
    int result = function(&record);
    // The capture ends before the check, so a failure message reaches the real stdout instead of
    // the captured text.
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, expected) << output;
    return output;
  }
  // The state ZVServiceGetStatus reports once it is `state` (or after kWaitMs).
  static int32_t waitForState(int32_t state) {
    ServiceRecord r = sampleRecord();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    for (;;) {
      // Cleared on every round so that a call that writes nothing cannot pass off the previous
      // reading as a new one; 0 matches neither 1 nor 4, the states waited for.
      r.Status = 0;
      getStatus(&r);
      // On timeout the last reading is returned, so the caller's comparison fails and shows the
      // state actually reached.
      if (r.Status == state || std::chrono::steady_clock::now() >= deadline) return r.Status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static inline void* front = nullptr;
  static inline ServiceCall findFirst, findNext, getStatus, start, stop;
};

TEST_F(ServiceControlSample, StartStatusAndStopARealService) {
  ServiceRecord r = sampleRecord();
  EXPECT_EQ(call(getStatus, r, 1), "");
  EXPECT_EQ(r.Status, 1);
  EXPECT_STREQ(r.DisplayName, "Sample Service");

  EXPECT_EQ(call(start, r, 1), "STATUS: Service Started\n");
  EXPECT_EQ(waitForState(4), 4);
  // Starting a service that already runs is an error, not a silent success.
  EXPECT_EQ(call(start, r, 0), "ERROR: COULDN'T START SERVICE\n");

  // The enumeration reports the running service with its registration.
  ServiceRecord listed{};
  EXPECT_EQ(call(findFirst, listed, 1), "");
  EXPECT_STREQ(listed.ServiceName, kService);
  EXPECT_STREQ(listed.DisplayName, "Sample Service");
  EXPECT_EQ(listed.Status, 4);
  // The suite has a single entry, so the enumeration ends after one record.
  EXPECT_EQ(call(findNext, listed, 0), "");

  EXPECT_EQ(call(stop, r, 1), "STATUS: Service Stopped\n");
  EXPECT_EQ(waitForState(1), 1);
  EXPECT_EQ(access(marker("stop-routine").c_str(), F_OK), 0) << "the service's stop routine did not run";
  EXPECT_EQ(call(stop, r, 0), "ERROR: COULDN'T STOP SERVICE\n");
}

// The library stays loaded throughout, so the differing answers come from the registry value
// alone. Status queries still work for a service that is not enumerated, which lets waitForState
// observe it in both phases.
TEST_F(ServiceControlSample, AServiceThatIsNotEnumeratedIsNeitherStartedNorStopped) {
  // Registered with the service layer, but not one of the suite's.
  zv::reg::deleteValue(Hive::LocalMachine, kSuiteEntryKey, "ServiceName");
  ServiceRecord r = sampleRecord();
  EXPECT_EQ(call(start, r, 0), "ERROR: COULDN'T ACCESS SERVICE\n");
  EXPECT_EQ(waitForState(1), 1);
  EXPECT_NE(access(marker("started").c_str(), F_OK), 0) << "the service ran";

  // Started while it was enumerated, it cannot be stopped once it is not.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSuiteEntryKey, "ServiceName", kService));
  EXPECT_EQ(call(start, r, 1), "STATUS: Service Started\n");
  EXPECT_EQ(waitForState(4), 4);
  // The entry remains but names another service, so this covers a mismatch, where the first half
  // covered a missing value.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSuiteEntryKey, "ServiceName", "SvcOther"));
  EXPECT_EQ(call(stop, r, 0), "ERROR: COULDN'T ACCESS SERVICE\n");
  EXPECT_EQ(waitForState(4), 4);
  EXPECT_NE(access(marker("stop-routine").c_str(), F_OK), 0) << "the service was stopped";
}

}  // namespace
