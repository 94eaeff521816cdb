// DNS blacklist checks against loopback zones: the query names of address and
// domain lists, Processing Order and the status switches, what a hit returns,
// and that failures never list an address.
#include <memory>

#include "dns/dns_query.h"
#include "dns/tests/dns_test_support.h"
#include "dns/w2k_resolver.h"

namespace {

using namespace dnstest;
using zv::dns::W2kResolver;

struct Outcome {
  int result = -1;
  std::string response, listName;
};

Outcome check(W2kResolver& resolver, const char* domain, const char* address) {
  Outcome outcome;
  outcome.response = "untouched";
  outcome.result = resolver.HasORBDBEntry(domain, address, outcome.response, outcome.listName);
  return outcome;
}

std::vector<std::string> askedNames(const LoopbackNameServer& server) {
  std::vector<std::string> names;
  for (const auto& entry : server.log()) names.push_back(entry.name + "/" + std::to_string(entry.type));
  return names;
}

BlacklistService addressList(const std::string& name, const std::string& zone) {
  BlacklistService service;
  service.name = name;
  service.zone = zone;
  service.listName = name + " list";
  service.response = name + " says no";
  return service;
}

class Blacklist : public ::testing::Test {
 protected:
  void SetUp() override {
    home();
    servers_ = makeServers(2);
    resolver_.DNSInitialize(serverList(servers_).c_str());
    resolver_.SetLoggingFunction(reinterpret_cast<intptr_t>(&capture_), &LogCapture::callback, 0, 0);
  }
  LoopbackNameServer& first() { return *servers_[0]; }
  LoopbackNameServer& second() { return *servers_[1]; }

  std::vector<std::unique_ptr<LoopbackNameServer>> servers_;
  W2kResolver resolver_;
  LogCapture capture_;
};

TEST_F(Blacklist, FirstServiceInProcessingOrderThatListsTheAddressAnswers) {
  first().add(DnsRecord::a("10.2.0.192.one.bl.test", "127.0.0.2"));
  first().add(DnsRecord::a("10.2.0.192.two.bl.test", "127.0.0.2"));
  configureBlacklists({addressList("one", "one.bl.test"), addressList("two", "two.bl.test")});
  const Outcome hit = check(resolver_, "", "192.0.2.10");
  EXPECT_EQ(hit.result, 1);
  EXPECT_EQ(hit.listName, "one list");
  EXPECT_EQ(hit.response, "one says no");
  EXPECT_EQ(askedNames(first()), std::vector<std::string>{"10.2.0.192.one.bl.test/1"});
  EXPECT_TRUE(second().log().empty());
  EXPECT_EQ(capture_.levelOf("ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - Spammer detected: one list"), 7);
  EXPECT_TRUE(capture_.has("ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - checking [10.2.0.192.one.bl.test] "
                           "against RBL host one [" + first().address() + "]\r\n"));
  EXPECT_EQ(capture_.levelOf("ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - checking"), 8);

  // The other order asks the second service first.
  configureBlacklists({addressList("two", "two.bl.test"), addressList("one", "one.bl.test")});
  EXPECT_EQ(check(resolver_, "", "192.0.2.10").listName, "two list");
}

TEST_F(Blacklist, NameNotInAZoneGoesOnToTheNextServiceNotTheNextServer) {
  first().add(DnsRecord::a("10.2.0.192.two.bl.test", "127.0.0.1"));  // 127.0.0.1 is still a hit
  configureBlacklists({addressList("one", "one.bl.test"), addressList("two", "two.bl.test")});
  const Outcome hit = check(resolver_, nullptr, "192.0.2.10");
  EXPECT_EQ(hit.result, 1);
  EXPECT_EQ(hit.listName, "two list");
  EXPECT_EQ(askedNames(first()),
            (std::vector<std::string>{"10.2.0.192.one.bl.test/1", "10.2.0.192.two.bl.test/1"}));
  EXPECT_TRUE(second().log().empty());

  const Outcome miss = check(resolver_, "", "192.0.2.11");
  EXPECT_EQ(miss.result, 0);
  EXPECT_EQ(miss.listName, "");
  EXPECT_EQ(miss.response, "untouched");
}

TEST_F(Blacklist, FailuresMoveToTheNextServerAndNeverList) {
  configureBlacklists({addressList("one", "one.bl.test")});
  second().add(DnsRecord::a("10.2.0.192.one.bl.test", "127.0.0.2"));
  for (Mode failure : {Mode::ServerFailure, Mode::Refused, Mode::Silent}) {
    first().setMode(failure);
    const size_t before = second().log().size();
    EXPECT_EQ(check(resolver_, "", "192.0.2.10").result, 1);
    EXPECT_EQ(second().log().size(), before + 1);
  }
  second().setMode(Mode::ServerFailure);
  first().setMode(Mode::ServerFailure);
  EXPECT_EQ(check(resolver_, "", "192.0.2.10").result, 0);
}

TEST_F(Blacklist, StatusSwitchesAndListKindsChooseTheQuery) {
  BlacklistService addressOnly = addressList("addressonly", "a.bl.test");
  BlacklistService both = addressList("both", "b.bl.test");
  both.surblStatus = 1;
  both.recordType = 16;
  BlacklistService domains = addressList("domains", "d.bl.test");
  domains.status = 0;
  domains.surblStatus = 1;
  domains.type = 1;
  configureBlacklists({addressOnly, both, domains});

  struct Case {
    const char* domain;
    const char* address;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      // An address check: the services with Status, the reversed address.
      {"", "192.0.2.10", {"10.2.0.192.a.bl.test/1", "10.2.0.192.b.bl.test/16"}},
      // A domain check: the services with SURBL Status; an address list
      // still asks the reversed address, a domain list the domain.
      {"spam.example", "192.0.2.10", {"10.2.0.192.b.bl.test/16", "spam.example.d.bl.test/1"}},
      // Without an IPv4 address: an address list is passed over, a domain
      // list ends the whole check as not listed.
      {"spam.example", "not-an-address", {}},
      {"", "999.1.2.3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain) + " " + c.address);
    const size_t before = first().log().size();
    EXPECT_EQ(check(resolver_, c.domain, c.address).result, 0);
    auto asked = askedNames(first());
    asked.erase(asked.begin(), asked.begin() + static_cast<long>(before));
    EXPECT_EQ(asked, c.asked);
  }
  EXPECT_EQ(capture_.levelOf("ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists - assumed OK [not-an-address]"), 7);
}

TEST_F(Blacklist, DomainListHit) {
  BlacklistService domains = addressList("domains", "d.bl.test");
  domains.surblStatus = 1;
  domains.type = 1;
  configureBlacklists({domains});
  first().add(DnsRecord::txt("spam.example.d.bl.test", {"listed"}));
  first().add(DnsRecord::a("spam.example.d.bl.test", "127.0.0.4"));
  const Outcome hit = check(resolver_, "spam.example", "192.0.2.10");
  EXPECT_EQ(hit.result, 1);
  EXPECT_EQ(hit.listName, "domains list");
  EXPECT_TRUE(capture_.has("ZV-IXXXX: ZVW2KDNS::ProcessRegBlacklists (Zone) - checking [192.0.2.10] against ORDB "
                           "host domains [" + first().address() + "]\r\n"));
  EXPECT_EQ(check(resolver_, "clean.example", "192.0.2.10").result, 0);
}

TEST(BlacklistWithoutSetup, EmptyOrderOrNoServersCheckNothing) {
  home();
  auto servers = makeServers(1);
  servers[0]->add(DnsRecord::a("10.2.0.192.one.bl.test", "127.0.0.2"));
  configureBlacklists({});
  W2kResolver resolver;
  resolver.DNSInitialize(servers[0]->address().c_str());
  EXPECT_EQ(check(resolver, "", "192.0.2.10").result, 0);
  configureBlacklists({addressList("one", "one.bl.test")});
  W2kResolver uninitialized;
  EXPECT_EQ(check(uninitialized, "", "192.0.2.10").result, 0);
  EXPECT_TRUE(servers[0]->log().empty());
  EXPECT_EQ(check(resolver, "", "192.0.2.10").result, 1);
}

}  // namespace
