// The monitoring agent over loopback: greeting, requests collected up to
// "</DATA>", the reply syntax, the buffer limit and the silent client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "services/framework/monitoring_agent.h"

namespace {

int freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

int answer(MonitoringRequest* request) {
  if (std::strcmp(request->Method, "GetTotalConnections") != 0) return 0;
  std::snprintf(request->Value, sizeof request->Value, "7:%s:%s", request->Action, request->Params);
  return 1;
}

struct Client {
  int fd = -1;
  explicit Client(int port) {
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  ~Client() {
    if (fd >= 0) ::close(fd);
  }
  void send(const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  // Whatever arrives within the time; closed tells whether the agent hung up.
  std::string read(int timeoutMs, bool* closed = nullptr) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return out;
      char chunk[4096];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        if (closed) *closed = true;
        return out;
      }
      out.append(chunk, static_cast<size_t>(n));
    }
  }
};

class MonitoringAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMonitoringValueFunction(answer);
    SetMonitoringReceiveTimeout(300);
    port_ = freePort();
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
  EXPECT_EQ(c.read(200), "Zelvane Monitoring Agent (1.02) - at your service.\r\n\r\nCommand>");
  c.send("<DATA><ACTION>GET</ACTION><METHOD>GetTotal");
  EXPECT_EQ(c.read(100), "");
  c.send("Connections</METHOD><PARAMS>p1</PARAMS></DATA>");
  EXPECT_EQ(c.read(200), "<RESULT><VALUE>7:GET:p1</VALUE><STATUS>1</STATUS></RESULT>");
  // Two requests in one segment: the collected text is cleared after the first.
  c.send("<DATA><METHOD>Nope</METHOD></DATA><DATA><METHOD>GetTotalConnections</METHOD></DATA>");
  EXPECT_EQ(c.read(200), "<RESULT><VALUE>Not Available</VALUE><STATUS>0</STATUS></RESULT>");
}

TEST_F(MonitoringAgentTest, EndsOverflowingAndSilentSessions) {
  Client overflowing(port_);
  overflowing.read(200);
  overflowing.send(std::string(8000, 'x'));
  overflowing.send(std::string(8000, 'x'));
  overflowing.send(std::string(8000, 'x'));
  bool closed = false;
  EXPECT_EQ(overflowing.read(2000, &closed), "503 Message buffer was exceeded. Terminating Session\r\n");
  EXPECT_TRUE(closed);

  Client silent(port_);
  silent.read(100);
  closed = false;
  silent.read(2000, &closed);
  EXPECT_TRUE(closed);
}

TEST(MonitoringBindings, DefaultToTheLoopbackAddress) {
  EXPECT_EQ(MonitoringAgentBindings("SOFTWARE\\Zelvane\\Zelvane\\Services\\NoSuchService"), "127.0.0.1");
  EXPECT_EQ(MonitoringReply("<DATA></DATA>"), "<RESULT><VALUE>Not Available</VALUE><STATUS>0</STATUS></RESULT>");
}

}  // namespace
