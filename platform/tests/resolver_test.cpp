// Host name look-ups under a resolver configuration of the test's own: only
// the servers it lists are asked, and with none nothing is asked at all.
#include "platform/resolver.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "test_support.h"
#include "testsupport/name_server.h"

namespace {

using testsupport::LoopbackNameServer;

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

TEST_F(Resolver, WithoutServersOnlyAddressesAndThisMachineAreAnswered) {
  for (const char* config : {"", "# nothing\nsearch example.test\nnameserver ::1\n"}) {
    SCOPED_TRACE(config);
    useConfig(config);
    EXPECT_EQ(lookUp("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(lookUp("localhost"), "127.0.0.1");
    EXPECT_EQ(lookUp("LOCALHOST."), "127.0.0.1");
    char host[256] = "";
    ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(lookUp(host), "127.0.0.1");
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
  useConfig(server.configLine());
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
  for (const char* bad : {"nameserver 127.0.0.1:\n", "nameserver 127.0.0.1:99999\n", "nameserver 127.0.0.1:x\n",
                          "nameserver not-an-address\n", "nameserver\n"}) {
    SCOPED_TRACE(bad);
    useConfig(bad);
    EXPECT_EQ(lookUp("mail.zelvane.test"), "");
    useConfig(bad + server.configLine());
    EXPECT_EQ(lookUp("mail.zelvane.test"), "127.0.0.5");
  }
}

}  // namespace
