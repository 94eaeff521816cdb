// The service shell end to end, through the sample service program: install
// registers it, service control starts it and it reports running, stop runs
// its stop routine and ends it, remove stops a running one first; -debug runs
// it in the foreground until Ctrl-C or SIGTERM; other switches print the
// usage lines and fail to reach the dispatcher.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/eventlog.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "services/framework/tests/test_support.h"

namespace svc = zv::service;
using testsupport::homePath;
using testsupport::readFileOr;
using testsupport::runProgram;

namespace {

// Runs the sample service program as a child process and checks what it leaves behind: its output
// and exit code, its registry key, and the svc-sample marker files in the test home. The tests
// share a fixture that clears old markers beforehand, then stops the service and deletes its key
// afterwards. Tests that start the service install it first and wait for the started marker before
// going on, because the sample writes that marker after it has reported running.
constexpr const char* kService = "SvcSample";
constexpr const char* kServiceKey = "SYSTEM\\CurrentControlSet\\Services\\SvcSample";

// TearDown also runs after an ASSERT has ended a test halfway, so a service still running at that
// point is stopped and unregistered.
class ServiceShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A marker from an earlier test would satisfy waitForFile at once. Unlinking a file that is
    // not there just fails, and that result is ignored.
    for (const char* marker : {"started", "stop-routine", "stopped"}) ::unlink(homePath(std::string("svc-sample.") + marker).c_str());
  }
  void TearDown() override {
    svc::Status status;
    // A failed query or a stopped service skips the stop. The key is deleted afterwards, so the
    // service is still registered while it is being stopped.
    if (svc::query(kService, status) && status.currentState != svc::SERVICE_STOPPED) svc::stop(kService, 10000);
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kServiceKey);
  }
  static std::string marker(const char* name) { return homePath(std::string("svc-sample.") + name); }
};

// Resolves symbolic links so the result can be compared with the stored ImagePath. If realpath
// fails, the unresolved path is returned instead.
std::string realSamplePath() {
  char resolved[PATH_MAX];
  return ::realpath(testsupport::samplePath().c_str(), resolved) ? resolved : testsupport::samplePath();
}

TEST_F(ServiceShellTest, InstallStartRunningStopRemove) {
  // An extra argument after -install is ignored.
  auto installed = runProgram({testsupport::samplePath(), "-install", "extra"});
  EXPECT_EQ(installed.exitCode, 0);
  EXPECT_EQ(installed.output, "Sample Service installed.\n");
  using zv::reg::Hive;
  // value_or turns a missing value into one that fails the comparison, here and for Start below.
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, kServiceKey, "DisplayName").value_or(""), "Sample Service");
  auto image = zv::reg::getValue(Hive::LocalMachine, kServiceKey, "ImagePath");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->asString(), realSamplePath());
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kServiceKey, "Start").value_or(0), 2u);

  auto again = runProgram({testsupport::samplePath(), "-install"});
  // 0x431 is 1073, the Win32 code for a service that already exists.
  EXPECT_EQ(again.output, "CreateService failed - The specified service already exists. (0x431)\n");

  ASSERT_TRUE(svc::start(kService, 10000)) << zv::path::lastError();
  // The sample renames the finished file into place, so once it exists its text is complete.
  ASSERT_TRUE(testsupport::waitForFile(marker("started"), 10000));
  svc::Status status;
  ASSERT_TRUE(svc::query(kService, status));
  EXPECT_EQ(status.currentState, svc::SERVICE_RUNNING);
  EXPECT_EQ(status.controlsAccepted, svc::SERVICE_ACCEPT_STOP);
  EXPECT_EQ(status.checkPoint, 0u);
  // START_PENDING from the service entry (1), a second one (2), RUNNING (0).
  EXPECT_EQ(readFileOr(marker("started")), "args=\ncheckpoints=1 2 0\n");

  EXPECT_FALSE(svc::start(kService, 1000));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_ALREADY_RUNNING);

  // Interrogate re-reports the current state.
  svc::Status interrogated;
  // A fresh Status is passed, so the values checked come from this control call and not from the
  // query above.
  ASSERT_TRUE(svc::control(kService, svc::SERVICE_CONTROL_INTERROGATE, interrogated, 10000));
  EXPECT_EQ(interrogated.currentState, svc::SERVICE_RUNNING);
  EXPECT_EQ(interrogated.waitHint, 0u);
  EXPECT_EQ(interrogated.win32ExitCode, 0u);

  ASSERT_TRUE(svc::stop(kService, 10000));
  ASSERT_TRUE(svc::query(kService, status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOPPED);
  // Two functions of the sample write these files: stopSample writes the first and then sets the
  // flag that startSample waits for before it writes the second. Both files together show that the
  // stop reached the waiting start routine.
  EXPECT_EQ(readFileOr(marker("stop-routine")), "stop\n");
  EXPECT_EQ(readFileOr(marker("stopped")), "stopped\n");
  EXPECT_NE(::access(svc::stateFilePath(kService).c_str(), F_OK), 0) << "state file left behind";

  // Stopped: no "Stopping" line, the service is still deleted.
  auto removed = runProgram({testsupport::samplePath(), "-remove"});
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_EQ(removed.output, "Sample Service removed.\n");
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kServiceKey));

  auto missing = runProgram({testsupport::samplePath(), "-remove"});
  EXPECT_EQ(missing.output,
            "OpenService failed - The specified service does not exist as an installed service. (0x424)\n");
}

TEST_F(ServiceShellTest, RemoveStopsARunningServiceFirst) {
  // The slash form and upper case must work like -install.
  ASSERT_EQ(runProgram({testsupport::samplePath(), "/INSTALL"}).exitCode, 0);
  ASSERT_TRUE(svc::start(kService, 10000));
  ASSERT_TRUE(testsupport::waitForFile(marker("started"), 10000));
  auto removed = runProgram({testsupport::samplePath(), "/remove"});
  EXPECT_EQ(removed.output, "Stopping Sample Service.\nSample Service stopped.\nSample Service removed.\n");
  // The marker shows that -remove ended the service through its stop routine.
  EXPECT_EQ(readFileOr(marker("stop-routine")), "stop\n");
  EXPECT_FALSE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, kServiceKey));
}

TEST_F(ServiceShellTest, DebugRunsInTheForegroundUntilCtrlCOrSigterm) {
  const struct {
    const char* switchText;
    int signal;
  } cases[] = {{"-debug", SIGTERM}, {"/DeBuG", SIGINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.switchText);
    // The framework calls SetUp once per test, so the second round has to clear the first round's
    // markers itself.
    SetUp();
    const std::string output = homePath("debug-output");
    const pid_t pid = testsupport::startProgram({testsupport::samplePath(), c.switchText, "one", "two"}, output);
    ASSERT_GT(pid, 0);
    // A signal arriving just before the sample starts to wait is not lost, since its wait checks
    // the stop flag first.
    ASSERT_TRUE(testsupport::waitForFile(marker("started"), 10000));
    // Console mode reports nothing, so the check points never move.
    EXPECT_EQ(readFileOr(marker("started")), std::string("args=") + c.switchText + " one two\ncheckpoints=0 0 0\n");
    ::kill(pid, c.signal);
    EXPECT_EQ(testsupport::waitProgram(pid, 10000), 0);
    EXPECT_EQ(readFileOr(output), "Debugging Sample Service.\nStopping Sample Service.\n");
    EXPECT_EQ(readFileOr(marker("stop-routine")), "stop\n");
    EXPECT_EQ(readFileOr(marker("stopped")), "stopped\n");
  }
}

TEST_F(ServiceShellTest, OtherSwitchesPrintTheUsageAndFailToReachTheDispatcher) {
  const std::string usage =
      "SvcSample -install          to install the service\n"
      "SvcSample -remove           to remove the service\n"
      "SvcSample -debug <params>   to run as a console app for debugging\n"
      "\nStartServiceCtrlDispatcher being called.\n"
      "This may take several seconds.  Please wait.\n";
  const std::vector<std::vector<std::string>> cases = {
      {"--debug"}, {"debug"}, {"-start"}, {}, {"install"}};
  for (const auto& extra : cases) {
    std::vector<std::string> argv{testsupport::samplePath()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(no argument)");
    // The event log is shared by the whole test program, so the new entry is found by comparing
    // counts.
    const size_t eventsBefore = zv::eventlog::readEvents().size();
    auto result = runProgram(argv);
    EXPECT_EQ(result.output, usage);
    EXPECT_EQ(result.exitCode, 1);
    const auto events = zv::eventlog::readEvents();
    ASSERT_EQ(events.size(), eventsBefore + 1);
    const auto& event = events.back();
    EXPECT_EQ(event.source, "Service Control Manager");
    EXPECT_EQ(event.eventId, 1u);
    EXPECT_EQ(event.type, zv::eventlog::EVENTLOG_ERROR_TYPE);
    ASSERT_EQ(event.strings.size(), 2u);
    // 1063 is the Win32 code for a process that could not connect to the service controller.
    EXPECT_EQ(event.strings[0], "SvcSample error: 1063");
    EXPECT_EQ(event.strings[1], "StartServiceCtrlDispatcher failed.");
  }
  // The bare word "install" was among the cases and must not have registered anything.
  EXPECT_FALSE(zv::reg::keyExists(zv::reg::Hive::LocalMachine, kServiceKey));
}

}  // namespace
