// The monitoring agent over loopback: greeting, requests collected up to
// "</DATA>", the reply syntax, the buffer limit, the silent client and what
// an address that cannot be bound reports.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/framework/monitoring_agent.h"
#include "services/runtime/framework_output.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"

using namespace zv::runtime;
using namespace zv::svc;

namespace {

// Long enough for a loaded machine; only a fault waits this long.
constexpr int kPatienceMs = 10000;

int answer(MonitoringRequest* request) {
  if (std::strcmp(request->Method, "GetTotalConnections") != 0) return 0;
  std::snprintf(request->Value, sizeof request->Value, "7:%s:%s", request->Action, request->Params);
  return 1;
}

struct Client {
  int fd = -1;
  std::string pending;  // received past the piece read last
  explicit Client(int port) {
    // The agent listens once its thread is up.
    testsupport::WaitFor(
        [&] {
          fd = ::socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_port = htons(static_cast<uint16_t>(port));
          address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
          ::close(fd);
          fd = -1;
          return false;
        },
        kPatienceMs);
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  void send(const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // Everything up to and including end (what came before when the agent
  // hung up or the time ran out); closed tells whether the agent hung up.
  std::string readUntil(const std::string& end, bool* closed = nullptr, int timeoutMs = kPatienceMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const size_t at = end.empty() ? std::string::npos : pending.find(end);
      if (at != std::string::npos) {
        std::string piece = pending.substr(0, at + end.size());
        pending.erase(0, at + end.size());
        return piece;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        break;
      }
      pending.append(chunk, static_cast<size_t>(n));
    }
    std::string piece;
    piece.swap(pending);
    return piece;
  }
  // Whatever arrives within a short time: for what must not come.
  std::string readAnyWithin(int timeoutMs) { return readUntil("", nullptr, timeoutMs); }
};

class MonitoringAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitoringValueFunction(answer);
    SetMonitoringReceiveTimeout(kPatienceMs);
    port_ = testsupport::FreePort();
    MonitoringAgent_Start("127.0.0.1", port_);
  }
  void TearDown() override {
    MonitoringAgent_Stop();
    SetMonitoringValueFunction(nullptr);
    SetMonitoringReceiveTimeout(30000);
  }
  int port_ = 0;
};

TEST_F(MonitoringAgentTest, AnswersEachCompleteRequestOnce) {
  Client c(port_);
  ASSERT_GE(c.fd, 0);
  EXPECT_EQ(c.readUntil("Command>"), "Zelvane Monitoring Agent (1.02) - at your service.\r\n\r\nCommand>");
  c.send("<DATA><ACTION>GET</ACTION><METHOD>GetTotal");
  EXPECT_EQ(c.readAnyWithin(100), "");
  c.send("Connections</METHOD><PARAMS>p1</PARAMS></DATA>");
  EXPECT_EQ(c.readUntil("</RESULT>"), "<RESULT><VALUE>7:GET:p1</VALUE><STATUS>1</STATUS></RESULT>");
  EXPECT_EQ(c.readAnyWithin(100), "");
  // Two requests in one segment: the collected text is cleared after the first.
  c.send("<DATA><METHOD>Nope</METHOD></DATA><DATA><METHOD>GetTotalConnections</METHOD></DATA>");
  EXPECT_EQ(c.readUntil("</RESULT>"), "<RESULT><VALUE>Not Available</VALUE><STATUS>0</STATUS></RESULT>");
  EXPECT_EQ(c.readAnyWithin(200), "");
}

TEST_F(MonitoringAgentTest, EndsOverflowingAndSilentSessions) {
  Client overflowing(port_);
  ASSERT_GE(overflowing.fd, 0);
  overflowing.readUntil("Command>");
  overflowing.send(std::string(8000, 'x'));
  overflowing.send(std::string(8000, 'x'));
  overflowing.send(std::string(8000, 'x'));
  bool closed = false;
  EXPECT_EQ(overflowing.readUntil("\r\n", &closed), "503 Message buffer was exceeded. Terminating Session\r\n");
  EXPECT_EQ(overflowing.readUntil("", &closed), "");
  EXPECT_TRUE(closed);

  // A session that says nothing ends after the receive time-out.
  SetMonitoringReceiveTimeout(300);
  Client silent(port_);
  ASSERT_GE(silent.fd, 0);
  silent.readUntil("Command>");
  closed = false;
  EXPECT_EQ(silent.readUntil("", &closed), "");
  EXPECT_TRUE(closed);
}

std::mutex g_debugLock;
std::string g_debugLog;
void keepDebugLine(const char* text) {
  std::lock_guard<std::mutex> guard(g_debugLock);
  g_debugLog += text;
}
std::string debugLog() {
  std::lock_guard<std::mutex> guard(g_debugLock);
  return g_debugLog;
}

// A session waiting for its client ends with the stop, and has written
// its last line when the stop returns: a service closes its log next.
TEST_F(MonitoringAgentTest, TheStopEndsTheSessionsBeforeItReturns) {
  Client c(port_);
  ASSERT_GE(c.fd, 0);
  c.readUntil("Command>");
  const FrameworkLogWriter before = GetFrameworkDebugLogWriter();
  {
    std::lock_guard<std::mutex> guard(g_debugLock);
    g_debugLog.clear();
  }
  SetFrameworkDebugLogWriter(keepDebugLine);
  MonitoringAgent_Stop();
  SetFrameworkDebugLogWriter(before);
  EXPECT_NE(debugLog().find("Status: Monitoring Session Concluded ["), std::string::npos) << debugLog();
  bool closed = false;
  EXPECT_EQ(c.readUntil("", &closed), "");
  EXPECT_TRUE(closed);
}

TEST(MonitoringAgentStart, SaysWhichAddressAndPortCouldNotBeBound) {
  // A port in use on loopback, and an address a thousand characters long
  // that is none: each is named whole in the debug log.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&local), &length), 0);
  const std::string busy = std::to_string(ntohs(local.sin_port));
  const std::string noAddress(1000, 'x');
  struct Case {
    std::string list;
    int port;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"(All)", std::stoi(busy),
       "Monitoring agent binding to all addresses on port (" + busy +
           ").\nMonitoring Agent was unable to bind to IP Address ((All)), Port (" + busy +
           "). Could not start HTTP Service. . Check that another HTTP Server is not running or security software has "
           "not prevented access to the port.\n"},
      {"127.0.0.1", std::stoi(busy),
       "Monitoring Agent was unable to bind to IP Address (127.0.0.1), Port (" + busy +
           "). Check that another server is not running or security software has not prevented access to the "
           "port.\n"},
      {noAddress, 1, "Monitoring Agent was unable to bind to IP Address (" + noAddress +
                         "), Port (1). Check that another server is not running or security software has not "
                         "prevented access to the port.\n"},
  };
  const FrameworkLogWriter before = GetFrameworkDebugLogWriter();
  SetFrameworkDebugLogWriter(keepDebugLine);
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(g_debugLock);
      g_debugLog.clear();
    }
    MonitoringAgent_Start(c.list.c_str(), c.port);
    EXPECT_EQ(debugLog(), c.logged) << c.list.substr(0, 20);
  }
  SetFrameworkDebugLogWriter(before);
  MonitoringAgent_Stop();
  ::close(taken);
}

TEST(MonitoringBindings, DefaultToTheLoopbackAddress) {
  EXPECT_EQ(MonitoringAgentBindings("SOFTWARE\\Zelvane\\Zelvane\\Services\\NoSuchService"), "127.0.0.1");
  EXPECT_EQ(MonitoringReply("<DATA></DATA>"), "<RESULT><VALUE>Not Available</VALUE><STATUS>0</STATUS></RESULT>");
}

}  // namespace
