// What the listener binds: a TLS port whose certificate cannot be found stays
// closed (and says why in the event log) while the plain alternate port
// serves; a binding list whose first address is not on this machine binds
// nothing at all and ends the run. A taken port is reported with debug
// logging off. And the service stops promptly while a client is still
// connected.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/lock_file.h"
#include "services/runtime/service_shell.h"
#include "services/imap/tests/imap_test_support.h"

using namespace zv::imap;

using namespace zv::runtime;

namespace imaptest {
namespace {

TEST(ImapListenerTest, TheTlsPortStaysClosedAndTheServiceStopsWithAClientConnected) {
  ResetConfiguration();
  const int tlsPort = FreePort();
  const int plainPort = FreePort();
  SetImapDword("Listen Port", static_cast<unsigned>(tlsPort));
  SetImapDword("Listen Port SSL Enabled", 1);
  SetImapDword("Alternate Port Enabled", 1);
  SetImapDword("Alternate Port", static_cast<unsigned>(plainPort));
  SetString("SOFTWARE\\Zelvane\\Zelvane\\Security", "Default SSL Certificate", "no.such.subject");
  ImapServer server;
  ASSERT_TRUE(server.start(plainPort)) << server.output();

  ImapConnection tls;
  EXPECT_FALSE(tls.connect(tlsPort, false));
  EXPECT_FALSE(tls.connect(tlsPort, true));
  const std::string events = ReadFile(HomePath("logs/events.log"));
  // The port's credentials are prepared once: one event, and the debug log
  // names the certificate.
  const std::string event = "The TLS port (" + std::to_string(tlsPort) + ") is not opened.";
  const size_t first = events.find(event);
  EXPECT_NE(first, std::string::npos) << events;
  EXPECT_EQ(events.find(event, first + 1), std::string::npos) << events;
  std::string logs = server.output();
  for (const auto& [path, text] : FilesBelow(LogDirectory())) logs += text;
  EXPECT_NE(logs.find("Unable to locate or bind to certificate with name \"no.such.subject\""), std::string::npos);

  ImapConnection idle;
  ASSERT_FALSE(ConnectGreeted(idle, plainPort).empty());
  EXPECT_EQ(server.stop(5000), 0);
  EXPECT_TRUE(idle.closedWithin(1000));
}

// 192.0.2.1 is on no machine of the tests.
TEST(ImapListenerTest, ABindingListStopsAtItsFirstAddressThatCannotBeBound) {
  ResetConfiguration();
  const int port = FreePort();
  SetImapDword("Listen Port", static_cast<unsigned>(port));
  SetImapString("Inbound Server Bindings", "192.0.2.1;127.0.0.1");
  // Nothing listens, so the run ends by itself, with a failure.
  const ProgramResult result = RunProgram({std::string(ZV_APP_DIR) + "/zvimaps", "-debug"});
  EXPECT_EQ(result.exitCode, 1) << result.output;
  ImapConnection c;
  EXPECT_FALSE(c.connect(port));
  const std::string events = ReadFile(HomePath("logs/events.log"));
  EXPECT_NE(events.find("ZV-F0087: Unable to bind to IP Address (192.0.2.1), Port (" + std::to_string(port) + ")."),
            std::string::npos)
      << events;
}

// A listening socket on every address of a port.
int takePort(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 1) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// With debug logging off, a taken port still reaches the event log and the
// debug log, and the run fails as it was the only port.
TEST(ImapListenerTest, ATakenPortIsReportedWithDebugLoggingOff) {
  const struct {
    const char* bindings;
    const char* text;
  } cases[] = {
      {"127.0.0.1", "ZV-F0087: Unable to bind to IP Address (127.0.0.1), Port (%d)."},
      {"(All)", "ZV-F0083: Unable to bind to IP Address ((All)), Port (%d)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bindings);
    ResetConfiguration();
    SetImapString("Inbound Server Bindings", c.bindings);
    SetImapDword("Debug Enabled", 0);
    const int port = FreePort();
    SetImapDword("Listen Port", static_cast<unsigned>(port));
    const int taken = takePort(port);
    ASSERT_GE(taken, 0);
    char text[256];
    std::snprintf(text, sizeof text, c.text, port);
    const ProgramResult result = RunProgram({std::string(ZV_APP_DIR) + "/zvimaps", "-debug"});
    ::close(taken);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(ReadFile(HomePath("logs/events.log")).find(text), std::string::npos);
    bool logged = false;
    for (const auto& [path, file] : FilesBelow(LogDirectory()))
      logged = logged || (file.find(text) != std::string::npos &&
                          file.find("No port could be opened. The service stops.\n") != std::string::npos);
    EXPECT_TRUE(logged);
  }
}

bool libraryMapped(const std::string& file) {
  return ReadFile("/proc/self/maps").find("/" + file + "\n") != std::string::npos;
}

// The start and stop routines run in this process, twice: each start serves
// until its own stop (a second start does not return at once), and each
// stop unloads the provider libraries the sessions used.
TEST(ImapServiceInProcessTest, EachStartServesUntilItsStopWhichUnloadsTheProviders) {
  ResetConfiguration();
  const int port = ListenOnFreePort();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    InProcessService service;
    ImapConnection c;
    const bool greeted = !ConnectGreeted(c, port).empty();
    EXPECT_TRUE(greeted);
    if (greeted) {
      EXPECT_EQ(LastLine(c.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
      EXPECT_TRUE(libraryMapped("ZVAIAU.so"));
      EXPECT_TRUE(libraryMapped("ZVAIPO.so"));
      c.command("a2", "LOGOUT");
      EXPECT_TRUE(c.closedWithin(10000));
    }
    EXPECT_FALSE(service.returned());
    service.stop();
    EXPECT_FALSE(libraryMapped("ZVAIAU.so"));
    EXPECT_FALSE(libraryMapped("ZVAIPO.so"));
  }
}

// A session still busy when the stop's wait runs out (here: its STORE waits
// for the folder's index lock, which this test holds) does not turn the
// end of the process into an abort.
TEST(ImapListenerTest, TheServiceExitsCleanlyOnSigtermWhileASessionOutlivesTheStopsWait) {
  ResetConfiguration();
  ASSERT_TRUE(RemoveMailboxDirectory());
  std::filesystem::create_directories(MailboxDirectory() + "/Inbox");
  testsupport::WriteBytes(MailboxDirectory() + "/Inbox/1.MAI", "Subject: one\r\n\r\nBody\r\n");
  const int port = ListenOnFreePort();
  const int monitoringPort = FreePort();
  SetImapDword("Monitoring Status", 1);
  SetImapDword("Monitoring Port", static_cast<unsigned>(monitoringPort));
  ImapServer server;
  ASSERT_TRUE(server.start(port)) << server.output();
  ImapConnection c;
  ASSERT_FALSE(ConnectGreeted(c, port).empty());
  ASSERT_EQ(LastLine(c.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
  ASSERT_EQ(LastLine(c.command("a2", "SELECT INBOX")), "a2 OK [READ-WRITE] SELECT completed\r\n");

  // The folder's index lock file, held by this process as a delivery would.
  const std::string lockPath = MailboxDirectory() + "/Inbox/_index.blk";
  int lock = -1;
  ASSERT_EQ(zv::lockfile::take(lockPath, 0644, lock), zv::lockfile::Take::Taken);
  ASSERT_TRUE(c.send("a3 STORE 1 +FLAGS (\\Flagged)\r\n"));
  const auto executing = [&] {
    testsupport::LineClient monitor;
    if (!monitor.connect(monitoringPort)) return std::string();
    monitor.readUntil("\r\n\r\n");
    monitor.send("<DATA><ACTION>GET</ACTION><METHOD>GetTotalExecutingConnections</METHOD></DATA>");
    return monitor.readUntil("</RESULT>");
  };
  EXPECT_TRUE(WaitFor([&] { return executing().find("<VALUE>1</VALUE>") != std::string::npos; }, 10000));
  const int exitCode = server.stop(30000);
  zv::lockfile::release(lock, lockPath);
  EXPECT_EQ(exitCode, 0) << server.output();
  EXPECT_EQ(server.output().find("terminate called"), std::string::npos);
}

// The run ends with exit 0 on SIGTERM however its sessions went before:
// IDLE ended by DONE on plain and TLS ports, a client that half-closes in
// the middle of IDLE, and one TLS client still idling when the signal
// comes. Several rounds, so that sessions end on threads that served
// earlier ones.
TEST(ImapListenerTest, TheServiceExitsCleanlyOnSigtermAfterIdleTlsAndHalfClosedSessions) {
  ResetConfiguration();
  const int plainPort = ListenOnFreePort();
  const int tlsPort = FreePort();
  SetImapDword("Alternate Port Enabled", 1);
  SetImapDword("Alternate Port", static_cast<unsigned>(tlsPort));
  SetImapDword("Alternate Port SSL Enabled", 1);
  SetImapDword("Idle Check Interval", 50);
  ImapServer server;
  ASSERT_TRUE(server.start(plainPort)) << server.output();

  const auto idleThenDone = [](ImapConnection& c, int port, bool tls) {
    ASSERT_FALSE(ConnectGreeted(c, port, tls).empty());
    ASSERT_EQ(LastLine(c.command("a1", kAliceLogin)), "a1 OK LOGIN completed\r\n");
    ASSERT_EQ(LastLine(c.command("a2", "SELECT INBOX")), "a2 OK [READ-WRITE] SELECT completed\r\n");
    ASSERT_TRUE(c.send("a3 IDLE\r\n"));
    ASSERT_EQ(c.readLine(), "+ IDLE accepted, awaiting DONE command.\r\n");
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (const bool tls : {false, true}) {
      ImapConnection c;
      idleThenDone(c, tls ? tlsPort : plainPort, tls);
      ASSERT_TRUE(c.send("DONE\r\n"));
      EXPECT_EQ(c.readUntil("a3 OK"), "a3 OK");
      c.command("a4", "LOGOUT");
      EXPECT_TRUE(c.closedWithin(10000));
    }
    // Half-closed in the middle of IDLE: the session ends on the end of
    // its input and closes.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(plainPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const std::string script = "h1 " + kAliceLogin + "\r\nh2 SELECT INBOX\r\nh3 IDLE\r\n";
    ASSERT_EQ(::send(s, script.data(), script.size(), MSG_NOSIGNAL), static_cast<ssize_t>(script.size()));
    std::string received;
    char buffer[4096];
    // Half-close only once IDLE runs, then read until the server closes.
    while (received.find("+ IDLE accepted") == std::string::npos) {
      timeval wait{10, 0};
      ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0) << received;
      received.append(buffer, static_cast<size_t>(n));
    }
    ::shutdown(s, SHUT_WR);
    for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<size_t>(n));
    ::close(s);
  }
  ImapConnection stillIdling;
  idleThenDone(stillIdling, tlsPort, true);
  EXPECT_EQ(server.stop(20000), 0) << server.output();
  EXPECT_TRUE(stillIdling.closedWithin(5000));
  EXPECT_EQ(server.output().find("terminate called"), std::string::npos);
}

}  // namespace
}  // namespace imaptest
