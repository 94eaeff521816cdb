// What the listener binds: a TLS port whose certificate cannot be found stays
// closed (and says why in the event log) while the plain alternate port
// serves; a binding list whose first address is not on this machine binds
// nothing at all and ends the run. A taken port is reported with debug
// logging off. And the service stops promptly while a client is still
// connected.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "services/imap/tests/imap_test_support.h"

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
  EXPECT_NE(events.find("The TLS port (" + std::to_string(tlsPort) + ") is not opened."), std::string::npos) << events;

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

}  // namespace
}  // namespace imaptest
