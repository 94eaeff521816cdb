// zvpops as a service: installed, started and stopped through service
// control, serving POP3 while it runs and reporting its start and stop as
// events; without a port it stops with an error code. Its start and stop
// routines run twice in one process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/eventlog.h"
#include "platform/paths.h"
#include "platform/service.h"
#include "services/runtime/service_shell.h"
#include "services/pop/pop_context.h"
#include "services/pop/pop_service.h"
#include "services/pop/tests/pop_test_support.h"

using namespace zv::runtime;
using namespace zv::svc;
using namespace zv::pop;

namespace {

using namespace poptest;
namespace svc = zv::service;

TEST(ServiceControl, StartsServesAndStops) {
  ResetConfiguration();
  const int port = FreePort();
  SetPopDword("Listen Port", static_cast<unsigned>(port));
  svc::remove("ZVPOPS");
  const ProgramResult installed = RunProgram({std::string(ZV_APP_DIR) + "/zvpops", "-install"});
  EXPECT_EQ(installed.exitCode, 0);
  EXPECT_EQ(installed.output, "Zelvane POP Service installed.\n");

  ASSERT_TRUE(svc::start("ZVPOPS", 15000)) << zv::path::lastError();
  svc::Status status;
  ASSERT_TRUE(WaitFor([&] { return svc::query("ZVPOPS", status) && status.currentState == svc::SERVICE_RUNNING; },
                      5000));
  PopClient client;
  ASSERT_TRUE(WaitFor([&] { return LogIn(client, port); }, 5000));
  EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");

  ASSERT_TRUE(svc::stop("ZVPOPS", 15000));
  ASSERT_TRUE(svc::query("ZVPOPS", status));
  EXPECT_EQ(status.currentState, svc::SERVICE_STOPPED);
  bool started = false;
  bool stopped = false;
  for (const auto& event : zv::eventlog::readEvents()) {
    if (event.source != "ZVPOPS" || event.strings.size() != 2) continue;
    started = started || event.strings[1] == "Service Started\n";
    stopped = stopped || event.strings[1] == "Service Stopped\n";
    EXPECT_EQ(event.strings[0].rfind("Zelvane POP3 Service error: ", 0), 0u);
  }
  EXPECT_TRUE(started);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(svc::remove("ZVPOPS"));
}

TEST(ServiceControl, AServiceWithoutAPortStopsWithAnError) {
  ResetConfiguration();
  const int port = FreePort();
  SetPopDword("Listen Port", static_cast<unsigned>(port));
  // The port is taken on every address.
  const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  svc::remove("ZVPOPS");
  ASSERT_EQ(RunProgram({std::string(ZV_APP_DIR) + "/zvpops", "-install"}).exitCode, 0);
  svc::start("ZVPOPS", 15000);  // the process may end before or after it connects
  svc::Status status;
  EXPECT_TRUE(WaitFor(
      [&] { return svc::query("ZVPOPS", status) && status.currentState == svc::SERVICE_STOPPED && status.win32ExitCode; },
      15000));
  EXPECT_EQ(status.win32ExitCode, 1066u);  // ERROR_SERVICE_SPECIFIC_ERROR
  EXPECT_EQ(status.serviceSpecificExitCode, 1u);
  ::close(taken);
  EXPECT_TRUE(svc::remove("ZVPOPS"));
}

bool libraryMapped(const std::string& file) {
  return ReadFile("/proc/self/maps").find("/" + file + "\n") != std::string::npos;
}

// The start and stop routines run in this process, twice: each start serves
// until its own stop, and each stop unloads the provider libraries.
TEST(ServiceInProcess, EachStartServesUntilItsStopWhichUnloadsTheProviders) {
  ResetConfiguration();
  const int port = FreePort();
  SetPopDword("Listen Port", static_cast<unsigned>(port));
  ConsoleMode = 1;  // no service controller to report to
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::atomic<bool> returned{false};
    std::thread service([&] {
      StartPOP3Service(0, nullptr);
      returned = true;
    });
    PopClient client;
    const bool loggedIn = WaitFor([&] { return LogIn(client, port); }, 10000);
    EXPECT_TRUE(loggedIn);
    if (loggedIn) {
      for (const char* library : {"ZVAIAU.so", "ZVAIPO.so", "ZVAIPS.so"}) EXPECT_TRUE(libraryMapped(library)) << library;
      EXPECT_EQ(client.command("QUIT"), "+OK Goodbye\r\n");
      EXPECT_TRUE(client.closedWithin(10000));
    }
    EXPECT_FALSE(returned.load());
    StopPOP3Service();
    service.join();
    // The authentication front may stay mapped while a session thread that
    // used it waits for its next client; the service has let go of it.
    EXPECT_EQ(POP3Context().service.authentication().Module, nullptr);
    for (const char* library : {"ZVAIPO.so", "ZVAIPS.so"}) EXPECT_FALSE(libraryMapped(library)) << library;
  }
}

}  // namespace
