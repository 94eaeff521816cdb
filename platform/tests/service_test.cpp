// The service layer: registration, the state file and what query makes of
// it, start and control failures, the dispatcher's control delivery (a stop
// held back until the service accepts it), and console control events.
// Service control here never involves systemd.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/service_state.h"
#include "platform/tests/test_support.h"

namespace svc = zv::service;
using zv::reg::Hive;

namespace {

// Runs each test of the service layer against a fresh temporary home, with the service manager
// switched to "pidfile" by an environment variable. Most tests register the one sample definition
// and then drive it by name through install, query, start, control and remove, reading the last
// error straight after a call that fails. Tests that raise signals or enter the dispatcher do so
// in a child process, so signal handlers and environment changes end with that child.
class ServiceLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1); }
  void TearDown() override { ::unsetenv("ZELVANE_SERVICE_MANAGER"); }

  // The image is an absolute path because install refuses a relative one. The default, /bin/true,
  // exists but ends at once without ever acting as a service, which the start test relies on.
  static svc::Definition sample(const char* image = "/bin/true") {
    svc::Definition def;
    def.name = "PlatformSample";
    def.displayName = "Platform Sample";
    def.imagePath = image;
    return def;
  }
  zvtest::TempHome home_;
};

// Polls every 2 ms until the condition holds or the deadline passes. The condition is tested
// before the clock, so it runs at least once even with a timeout of 0. Counters it reads are
// changed by control handlers while it polls, so they have to be atomic.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST_F(ServiceLayerTest, InstallRegistersLookupFindsRemoveDeletes) {
  ASSERT_TRUE(svc::install(sample()));
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\PlatformSample";
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, key, "DisplayName").value_or(""), "Platform Sample");
  // Read as a raw value, not with getString, because the stored type matters here as well as the
  // text.
  auto image = zv::reg::getValue(Hive::LocalMachine, key, "ImagePath");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->type, zv::reg::REG_EXPAND_SZ);
  EXPECT_EQ(image->asString(), "/bin/true");
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Start").value_or(0), svc::SERVICE_AUTO_START);
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Type").value_or(0), svc::SERVICE_WIN32_OWN_PROCESS);

  svc::Definition found;
  ASSERT_TRUE(svc::lookup("platformsample", found));  // any case
  EXPECT_EQ(found.displayName, "Platform Sample");
  EXPECT_EQ(found.imagePath, "/bin/true");

  // A second install under a registered name must fail and not overwrite the entry.
  EXPECT_FALSE(svc::install(sample()));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_EXISTS);
  ASSERT_TRUE(svc::remove("PlatformSample"));
  EXPECT_FALSE(svc::remove("PlatformSample"));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(svc::lookup("PlatformSample", found));
  // Once removed, a service is an error to query; it is not reported as stopped, which is the
  // answer for one that is installed but not running.
  svc::Status status;
  EXPECT_FALSE(svc::query("PlatformSample", status));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceLayerTest, NamesAndImagePathsThatCannotBeServicesAreRefused) {
  // The first six cases have a bad name with a good image; the two named "Good" have a good name,
  // so their refusal can come only from the relative or empty image path.
  const struct {
    const char* name;
    const char* image;
  } cases[] = {{"", "/bin/true"},         {"../etc", "/bin/true"}, {"a b", "/bin/true"}, {"-x", "/bin/true"},
               {"a/b", "/bin/true"},      {"a\nb", "/bin/true"},   {"Good", "bin/true"}, {"Good", ""}};
  for (const auto& c : cases) {
    svc::Definition def = sample(c.image);
    def.name = c.name;
    EXPECT_FALSE(svc::install(def)) << c.name << " " << c.image;
    EXPECT_EQ(zv::path::lastError(), svc::ERROR_INVALID_NAME);
  }
  // A refused install must leave no key behind, not even a partial one. This holds as a check
  // because the registry of the temporary home starts without services.
  EXPECT_TRUE(zv::reg::subkeys(Hive::LocalMachine, "SYSTEM\\CurrentControlSet\\Services").empty());
}

TEST_F(ServiceLayerTest, TheSystemdUnitStartsTheProgramAsTheServiceOfThisInstallation) {
  // The path carries a space and a percent sign on purpose. systemd splits ExecStart at spaces and
  // expands % specifiers, so the unit must quote the path and write zvimaps%1 as zvimaps%%1.
  svc::Definition def = sample("/opt/zel vane/bin/zvimaps%1");
  def.name = "ZVIMAPS";
  def.displayName = "Zelvane IMAP Service";
  EXPECT_EQ(svc::unitFileName("ZVIMAPS"), "zvimaps.service");
  const std::string unit = svc::unitFileText(def);
  EXPECT_NE(unit.find("Description=Zelvane IMAP Service\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("ExecStart=\"/opt/zel vane/bin/zvimaps%%1\"\n"), std::string::npos) << unit;
  // The name keeps its case here, although the unit's file name is lower-cased.
  EXPECT_NE(unit.find("Environment=\"ZELVANE_SERVICE_NAME=ZVIMAPS\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Environment=\"ZELVANE_HOME=" + home_.root() + "\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("WantedBy=multi-user.target\n"), std::string::npos) << unit;
}

TEST_F(ServiceLayerTest, QueryBelievesTheStateFileOnlyWhileItsProcessLives) {
  ASSERT_TRUE(svc::install(sample()));
  svc::Status status;
  // Installed but with no state file written yet: the query succeeds and says stopped.
  ASSERT_TRUE(svc::query("PlatformSample", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOPPED);

  // The record names this test process with its real start time, so it describes a process that is
  // certainly alive.
  svc::detail::StateRecord rec;
  rec.pid = ::getpid();
  rec.startTime = svc::detail::processStartTime(::getpid());
  rec.status.currentState = svc::SERVICE_RUNNING;
  rec.status.controlsAccepted = svc::SERVICE_ACCEPT_STOP;
  ASSERT_TRUE(svc::detail::writeStateFile("PlatformSample", rec));
  ASSERT_TRUE(svc::query("PlatformSample", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_RUNNING);
  EXPECT_EQ(status.controlsAccepted, svc::SERVICE_ACCEPT_STOP);

  // The same pid with another start time is another process.
  rec.startTime += 1;
  ASSERT_TRUE(svc::detail::writeStateFile("PlatformSample", rec));
  ASSERT_TRUE(svc::query("PlatformSample", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOPPED);

  // Gives a pid whose process is gone. The child leaves by _exit so that it runs none of the test
  // program's exit handlers, and it is reaped below because an unreaped child would still hold its
  // pid.
  const pid_t child = ::fork();
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  rec.pid = child;
  rec.startTime = 0;
  ASSERT_TRUE(svc::detail::writeStateFile("PlatformSample", rec));
  ASSERT_TRUE(svc::query("PlatformSample", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOPPED);

  // Nothing is signalled on behalf of a dead service.
  EXPECT_FALSE(svc::control("PlatformSample", svc::SERVICE_CONTROL_STOP, status, 100));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServiceLayerTest, StartFailsForMissingServicesAndProgramsThatNeverConnect) {
  EXPECT_FALSE(svc::start("PlatformSample", 1000));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_DOES_NOT_EXIST);
  ASSERT_TRUE(svc::install(sample("/bin/true")));
  const auto before = std::chrono::steady_clock::now();
  // The program ends without connecting, so the start reports a timeout error long before the 60
  // seconds allowed have passed.
  EXPECT_FALSE(svc::start("PlatformSample", 60000));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_SERVICE_REQUEST_TIMEOUT);
  // Well inside the time the start may wait: it saw the program end.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30)) << "waited for an ended process";
  // The name must be free again before the same sample can be installed with another image.
  ASSERT_TRUE(svc::remove("PlatformSample"));
  ASSERT_TRUE(svc::install(sample("/nonexistent/program")));
  EXPECT_FALSE(svc::start("PlatformSample", 1000));
}

TEST_F(ServiceLayerTest, OutsideADispatcherThereIsNoServiceToRun) {
  ::unsetenv("ZELVANE_SERVICE_NAME");
  // Stays false only if the dispatcher fails without calling the service function.
  bool ran = false;
  EXPECT_FALSE(svc::runDispatcher("PlatformSample", [&](int, char**) { ran = true; }, 0, nullptr));
  EXPECT_EQ(zv::path::lastError(), svc::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
  EXPECT_FALSE(ran);
  EXPECT_EQ(svc::registerControlHandler("PlatformSample", [](uint32_t) {}), nullptr);
}

TEST_F(ServiceLayerTest, TheDispatcherHoldsAStopBackUntilTheServiceAcceptsIt) {
  // inChild gives 0 when the function returns true, so any failed step inside shows up as a
  // nonzero result.
  const int rc = zvtest::inChild([] {
    ::setenv("ZELVANE_SERVICE_NAME", "PlatformSample", 1);
    std::atomic<int> stops{0}, interrogations{0};
    bool orderOk = true, fileOk = false;
    // The name differs in case from the one in the environment and must still match.
    const bool ran = svc::runDispatcher(
        "platformsample",
        [&](int, char**) {
          svc::StatusHandle handle = svc::registerControlHandler("PlatformSample", [&](uint32_t control) {
            if (control == svc::SERVICE_CONTROL_STOP) ++stops;
            if (control == svc::SERVICE_CONTROL_INTERROGATE) ++interrogations;
          });
          if (!handle) return;
          svc::Status status;
          status.currentState = svc::SERVICE_START_PENDING;
          svc::setStatus(handle, status);
          ::kill(::getpid(), SIGTERM);
          // Controls are handled in the order their signals were caught:
          // once an interrogate raised after the stop was caught has been
          // handled, the stop has been dealt with. Two of them, since two
          // pending signals may be caught in either order.
          for (int raised = 1; raised <= 2; ++raised) {
            ::kill(::getpid(), SIGUSR1);
            // The && skips further waits once one has failed, so a broken run does not spend 30
            // seconds on each.
            orderOk = orderOk && waitFor([&] { return interrogations == raised; });
          }
          // The stop was raised before both interrogates, so a count of 0 here means it was held
          // back, not merely late.
          orderOk = orderOk && stops == 0;
          status.currentState = svc::SERVICE_RUNNING;
          status.controlsAccepted = svc::SERVICE_ACCEPT_STOP;
          // Accepting stops releases the held one; no second SIGTERM is sent, so the count of 1
          // awaited next comes from the first.
          svc::setStatus(handle, status);
          orderOk = orderOk && waitFor([&] { return stops == 1; });
          svc::detail::StateRecord rec;
          // Still running after the stop was delivered, since the handler merely counts and the
          // state changes only through setStatus.
          fileOk = svc::detail::readStateFile("PlatformSample", rec) && rec.pid == ::getpid() &&
                   rec.status.currentState == svc::SERVICE_RUNNING;
          ::kill(::getpid(), SIGUSR1);
          // The count is a running total: two interrogates before the stop and this one make 3.
          orderOk = orderOk && waitFor([&] { return interrogations == 3; });
          status.currentState = svc::SERVICE_STOPPED;
          status.controlsAccepted = 0;
          svc::setStatus(handle, status);
        },
        0, nullptr);
    // Looked at after the dispatcher has returned: a service that reported itself stopped leaves
    // no state file.
    const bool fileRemoved = ::access(svc::stateFilePath("PlatformSample").c_str(), F_OK) != 0;
    return ran && orderOk && fileOk && fileRemoved && stops == 1;
  });
  EXPECT_EQ(rc, 0);
}

TEST_F(ServiceLayerTest, ConsoleControlEventsAndTheirDefaultHandling) {
  const int handled = zvtest::inChild([] {
    std::atomic<int> ctrlC{0}, ctrlBreak{0};
    // SIGINT arrives as the Ctrl-C event and SIGTERM as Ctrl-Break. Returning true marks the event
    // as handled, so the process lives on to count both.
    svc::setConsoleCtrlHandler([&](uint32_t event) {
      if (event == svc::CTRL_C_EVENT) ++ctrlC;
      if (event == svc::CTRL_BREAK_EVENT) ++ctrlBreak;
      return true;
    });
    ::kill(::getpid(), SIGINT);
    ::kill(::getpid(), SIGTERM);
    const bool ok = waitFor([&] { return ctrlC == 1 && ctrlBreak == 1; });
    // The handler refers to the local counters, so it is taken out before they go out of scope.
    svc::setConsoleCtrlHandler(nullptr);
    return ok;
  });
  EXPECT_EQ(handled, 0);
  // A handler that declines lets the signal end the process.
  const int declined = zvtest::inChild([] {
    svc::setConsoleCtrlHandler([](uint32_t) { return false; });
    ::kill(::getpid(), SIGTERM);
    // The signal ends the process from the handler's thread; an ending here
    // means it did not.
    waitFor([] { return false; });
    // Reached only if the process outlived the signal; it would give 0 and fail the check below.
    return true;
  });
  // A child ended by a signal is reported as 128 plus its number: SIGTERM is 15, so 143.
  EXPECT_EQ(declined, 128 + SIGTERM);
}

}  // namespace
