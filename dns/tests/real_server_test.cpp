// One run against a real DNS server: dnsmasq started on a loopback port with
// its records on the command line, asked for mail exchangers, an SPF record
// and an address under a blacklist zone.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "dns/tests/dns_test_support.h"
#include "dns/w2k_resolver.h"
#include "testsupport/files.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"
#include "testsupport/dependencies.h"

namespace {

using namespace dnstest;

std::string findProgram(const char* name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

TEST(RealServer, MailExchangersSpfAndBlacklistFromDnsmasq) {
  const std::string program = findProgram("dnsmasq");
  ZV_REQUIRE_DEPENDENCY(!program.empty(), "dnsmasq (package dnsmasq-base)");
  home();
  const int port = testsupport::FreePort();
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  std::vector<std::string> argv = {program,
                                   "--keep-in-foreground",
                                   "--conf-file=/dev/null",
                                   "--no-resolv",
                                   "--no-hosts",
                                   "--bind-interfaces",
                                   "--listen-address=127.0.0.1",
                                   "--port=" + std::to_string(port),
                                   "--pid-file=" + home().path("dnsmasq.pid"),
                                   "--log-facility=" + home().path("dnsmasq.log"),
                                   "--mx-host=smoke.test,mx2.smoke.test,20",
                                   "--mx-host=smoke.test,mx1.smoke.test,10",
                                   "--txt-record=smoke.test,v=spf1 mx -all",
                                   "--host-record=2.0.0.127.bl.smoke.test,127.0.0.2"};
  if (::geteuid() == 0) argv.push_back("--user=root");
  const pid_t server = testsupport::StartProgram(argv, home().path("dnsmasq.out"));
  ASSERT_GT(server, 0);
  const bool listening = testsupport::WaitFor([&] { return testsupport::PortAccepts(port); }, 20000);
  if (!listening) {
    testsupport::StopProgram(server, 5000);
    FAIL() << "dnsmasq did not start: " << testsupport::ReadBytes(home().path("dnsmasq.out"));
  }

  zv::dns::W2kResolver resolver;
  resolver.DNSInitialize(listen.c_str());
  std::string text;
  EXPECT_EQ(resolver.DNSResolveSMTPServers("smoke.test", text), 0);
  EXPECT_EQ(text, "mx1.smoke.test,mx2.smoke.test");
  EXPECT_EQ(resolver.DNSCheckForRecord("smoke.test", text, "T_SPF"), 1);
  EXPECT_EQ(text, "v=spf1 mx -all");
  BlacklistService service;
  service.name = "smoke";
  service.zone = "bl.smoke.test";
  service.listName = "smoke list";
  service.response = "listed";
  configureBlacklists({service});
  std::string response, listName;
  EXPECT_EQ(resolver.HasORBDBEntry("", "127.0.0.2", response, listName), 1);
  EXPECT_EQ(listName, "smoke list");
  EXPECT_EQ(response, "listed");
  EXPECT_EQ(testsupport::StopProgram(server, 10000) >= 0, true);
}

}  // namespace
