// What the listener binds: a TLS port whose certificate cannot be found stays
// closed (and says why in the event log) while the plain alternate port
// serves; a binding list whose first address is not on this machine binds
// nothing at all. And the service stops promptly while a client is still
// connected.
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

TEST(ImapListenerTest, ABindingListStopsAtItsFirstAddressThatCannotBeBound) {
  ResetConfiguration();
  const int port = FreePort();
  SetImapDword("Listen Port", static_cast<unsigned>(port));
  SetImapString("Inbound Server Bindings", "192.0.2.1;127.0.0.1");
  ImapServer server;
  const std::string debugLog = LogDirectory();
  ASSERT_TRUE(server.startUntil([&] {
    for (const auto& [path, text] : FilesBelow(debugLog))
      if (text.find("Listening Agent Initialised") != std::string::npos) return true;
    return false;
  })) << server.output();
  ImapConnection c;
  EXPECT_FALSE(c.connect(port));
  const std::string events = ReadFile(HomePath("logs/events.log"));
  EXPECT_NE(events.find("ZV-F0087: Unable to bind to IP Address (192.0.2.1), Port (" + std::to_string(port) + ")."),
            std::string::npos)
      << events;
  EXPECT_EQ(server.stop(), 0);
}

}  // namespace
}  // namespace imaptest
