// The edges of the listener: the connection bound, refused on the accept
// thread before any TLS byte, on the plain and the TLS port; and a port that
// is taken, reported as an error event and in the debug log even with debug
// logging off, ending the -debug run with a failure when no port is left.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/eventlog.h"
#include "services/pop/tests/pop_test_support.h"

namespace {

using namespace poptest;

TEST(ConnectionBound, TheClientOverTheBoundIsRefusedBeforeAnyTlsByte) {
  ResetConfiguration();
  MakeCertificate();
  const int tlsPort = FreePort();
  SetPopDword("Alternate Port Enabled", 1);
  SetPopDword("Alternate Port", static_cast<unsigned>(tlsPort));
  SetPopDword("Alternate Port SSL Enabled", 1);
  SetPopDword("Limit Receive Threads", 1);
  SetPopDword("Maximum Recv Threads", 2);
  const struct {
    bool tls;
    const char* refusal;  // what the refused client reads before the close
  } cases[] = {
      {false, "-ERR Service temporarily refused connection from IP (127.0.0.1) because the server is too busy.\r\n"},
      {true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tls ? "TLS port" : "plain port");
    // A server of its own for each case: no count left over from the last.
    PopServer server;
    ASSERT_TRUE(server.start()) << server.output();
    const int port = c.tls ? tlsPort : server.port();
    // The bound counts every open connection, also one still in its handshake
    // (on the TLS port the second client never says a word of TLS). A port's
    // clients are accepted in order, so the second is in before the third.
    PopClient first;
    PopClient second;
    ASSERT_TRUE(WaitFor([&] { return first.connect(server.port()) && first.readLine().rfind("+OK", 0) == 0; }, 5000));
    ASSERT_TRUE(second.connect(port));
    if (!c.tls) {
      EXPECT_EQ(second.readLine(), "+OK Welcome to Zelvane POP3 Server\r\n");
    }
    PopClient refused;
    ASSERT_TRUE(refused.connect(port));  // plain TCP, also on the TLS port
    EXPECT_TRUE(refused.closedWithin(5000));
    EXPECT_EQ(refused.readAll(1000), c.refusal);
    // The clients under the bound are served on.
    EXPECT_EQ(first.command("QUIT"), "+OK Goodbye\r\n");
    server.stop();
  }
  EXPECT_NE(ReadFile(LogFile("POP-Debug-"))
                .find("Connection Refused: (127.0.0.1) was refused because the inbound connection limit has been "
                      "reached.\n"),
            std::string::npos);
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

bool eventHas(const std::string& source, const std::string& text) {
  for (const auto& event : zv::eventlog::readEvents()) {
    if (event.source != source || event.type != zv::eventlog::EVENTLOG_ERROR_TYPE) continue;
    for (const std::string& s : event.strings)
      if (s.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(ConnectionBound, ATakenPortIsAnErrorEventAndEndsTheRunWhenItWasTheOnlyOne) {
  const struct {
    const char* bindings;
    const char* source;
    std::string (*text)(int port);
  } cases[] = {
      {"127.0.0.1", "ZVPOPS", [](int) { return std::string("Socket error when binding to 127.0.0.1: "); }},
      {"(All)", "Inbound Agent",
       [](int port) {
         return "Unable to bind to IP Address ((All)), Port (" + std::to_string(port) + "). Could not start POP Service.";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bindings);
    ResetConfiguration();
    SetPopString("Inbound Server Bindings", c.bindings);
    SetPopDword("Debug Enabled", 0);
    const int port = FreePort();
    SetPopDword("Listen Port", static_cast<unsigned>(port));
    const int taken = takePort(port);
    ASSERT_GE(taken, 0);
    const ProgramResult result = RunProgram({std::string(ZV_APP_DIR) + "/zvpops", "-debug"});
    ::close(taken);
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_TRUE(eventHas(c.source, c.text(port)));
    const std::string debug = ReadFile(LogFile("POP-Debug-"));
    EXPECT_NE(debug.find(c.text(port)), std::string::npos);
    EXPECT_NE(debug.find("No port could be opened. The service stops.\n"), std::string::npos);
  }
}

}  // namespace
