// Host name look-ups under a resolver configuration of the test's own: only
// the servers it lists are asked, and with none nothing is asked at all.
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "test_support.h"

namespace {

// A name server on a loopback UDP port that knows one name. Each query it
// gets is counted before it answers, so a caller's answer proves the query.
class LoopbackNameServer {
 public:
  LoopbackNameServer(std::string name, std::string address) : name_(std::move(name)), address_(std::move(address)) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
      std::abort();
    port_ = ntohs(local.sin_port);
    worker_ = std::thread([this] { serve(); });
  }
  ~LoopbackNameServer() {
    stop_ = true;
    worker_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int queries() const { return queries_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      unsigned char packet[512];
      sockaddr_in peer{};
      socklen_t peerLength = sizeof peer;
      ssize_t n = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
      if (n < 12) continue;
      ++queries_;
      // The question's name, label by label, and where the question ends.
      std::string asked;
      ssize_t at = 12;
      while (at < n && packet[at] != 0) {
        if (!asked.empty()) asked += '.';
        asked.append(reinterpret_cast<const char*>(packet + at + 1), packet[at]);
        at += packet[at] + 1;
      }
      const ssize_t questionEnd = at + 5;  // the root label, type and class
      if (questionEnd > n) continue;
      const bool known = strcasecmp(asked.c_str(), name_.c_str()) == 0;
      unsigned char reply[600];
      std::memcpy(reply, packet, questionEnd);
      reply[2] = 0x81;                   // a response, recursion desired
      reply[3] = known ? 0x80 : 0x83;    // recursion available; NXDOMAIN when unknown
      reply[6] = 0, reply[7] = known ? 1 : 0;  // answers
      std::memset(reply + 8, 0, 4);      // no authority, no additional
      size_t length = static_cast<size_t>(questionEnd);
      if (known) {
        const unsigned char answer[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4};
        std::memcpy(reply + length, answer, sizeof answer);
        length += sizeof answer;
        ::inet_pton(AF_INET, address_.c_str(), reply + length);
        length += 4;
      }
      ::sendto(fd_, reply, length, 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
  }

  std::string name_, address_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> queries_{0};
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

class Resolver : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* before = std::getenv("ZELVANE_RESOLV_CONF");
    if (before != nullptr) before_ = before;
  }
  // The setting the test program was started with holds for the other tests.
  void TearDown() override { ::setenv("ZELVANE_RESOLV_CONF", before_.c_str(), 1); }
  void useConfig(const std::string& text) {
    const std::string file = home.path("resolv.conf");
    std::ofstream(file) << text;
    ::setenv("ZELVANE_RESOLV_CONF", file.c_str(), 1);
  }
  static std::string lookUp(const std::string& name) {
    in_addr address{};
    if (!zv::net::lookUpIPv4(name, &address)) return "";
    char text[INET_ADDRSTRLEN] = "";
    return ::inet_ntop(AF_INET, &address, text, sizeof text) ? text : "?";
  }
  zvtest::TempHome home;
  std::string before_ = home.path("resolv.conf");
};

TEST_F(Resolver, WithoutServersOnlyAddressesAndLocalhostAreAnswered) {
  for (const char* config : {"", "# nothing\nsearch example.test\nnameserver ::1\n"}) {
    SCOPED_TRACE(config);
    useConfig(config);
    EXPECT_EQ(lookUp("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(lookUp("localhost"), "127.0.0.1");
    EXPECT_EQ(lookUp("LOCALHOST."), "127.0.0.1");
    EXPECT_EQ(lookUp("no-such-host.invalid"), "");
    EXPECT_EQ(lookUp(""), "");
  }
  // A missing file names no server either.
  ::setenv("ZELVANE_RESOLV_CONF", home.path("missing/resolv.conf").c_str(), 1);
  EXPECT_EQ(lookUp("no-such-host.invalid"), "");
  EXPECT_EQ(lookUp("127.0.0.1"), "127.0.0.1");
}

TEST_F(Resolver, OnlyTheListedServerIsAsked) {
  LoopbackNameServer server("admin.zelvane.test", "127.0.0.9");
  useConfig("nameserver 127.0.0.1:" + std::to_string(server.port()) + "\n");
  EXPECT_EQ(lookUp("admin.zelvane.test"), "127.0.0.9");
  EXPECT_EQ(server.queries(), 1);
  EXPECT_EQ(lookUp("Admin.Zelvane.Test"), "127.0.0.9");
  EXPECT_EQ(lookUp("other.zelvane.test"), "");  // the server says there is no such name
  EXPECT_GE(server.queries(), 3);
  const int asked = server.queries();
  EXPECT_EQ(lookUp("192.0.2.7"), "192.0.2.7");  // an address needs no query
  EXPECT_EQ(server.queries(), asked);
}

TEST_F(Resolver, MalformedServerLinesAreSkipped) {
  LoopbackNameServer server("mail.zelvane.test", "127.0.0.5");
  const std::string port = std::to_string(server.port());
  for (const char* bad : {"nameserver 127.0.0.1:\n", "nameserver 127.0.0.1:99999\n", "nameserver 127.0.0.1:x\n",
                          "nameserver not-an-address\n", "nameserver\n"}) {
    SCOPED_TRACE(bad);
    useConfig(bad);
    EXPECT_EQ(lookUp("mail.zelvane.test"), "");
    useConfig(std::string(bad) + "nameserver 127.0.0.1:" + port + "\n");
    EXPECT_EQ(lookUp("mail.zelvane.test"), "127.0.0.5");
  }
}

}  // namespace
