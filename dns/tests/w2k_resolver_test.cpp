// The per-server resolver against loopback name servers: which servers are
// asked under the two try counts, mail exchanger look-ups with their
// fallbacks, the record types of DNSCheckForRecord and its texts and limits.
#include "dns/w2k_resolver.h"

#include <algorithm>
#include <thread>

#include "dns/dns_query.h"
#include "dns/tests/dns_test_support.h"

namespace {

using namespace dnstest;
using zv::dns::W2kResolver;
using zv::dns::W2kSettings;

std::unique_ptr<W2kResolver> initialized(const std::vector<std::unique_ptr<LoopbackNameServer>>& servers,
                                         W2kSettings settings = {}) {
  auto resolver = std::make_unique<W2kResolver>(settings);
  resolver->DNSInitialize(serverList(servers).c_str());
  return resolver;
}

struct LoopCase {
  const char* label;
  Mode mode;
  W2kSettings settings;
  std::vector<size_t> queriesPerServer;
  int result;
};

TEST(W2kServerLoop, ServersAskedFollowTheTwoTryCounts) {
  const LoopCase cases[] = {
      // A missing name is asked at one server only by default; an empty
      // answer tries MX, A and CNAME there.
      {"missing name", Mode::NameError, {4, 1}, {1, 0}, zv::dns::kNameError},
      {"missing name, two tries", Mode::NameError, {4, 2}, {1, 1}, zv::dns::kNameError},
      {"no records", Mode::EmptyAnswer, {4, 1}, {3, 0}, zv::dns::kNoRecords},
      {"server failure", Mode::ServerFailure, {4, 1}, {1, 1}, zv::dns::kServerFailure},
      {"server failure, one try", Mode::ServerFailure, {1, 1}, {1, 0}, zv::dns::kServerFailure},
      {"refused", Mode::Refused, {4, 1}, {1, 1}, zv::dns::kRefused},
      {"time-out", Mode::Silent, {4, 1}, {1, 1}, zv::dns::kTimeout},
      {"time-out, one try", Mode::Silent, {1, 1}, {1, 0}, zv::dns::kTimeout},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto servers = makeServers(2);
    for (auto& server : servers) server->setMode(c.mode);
    auto owner = initialized(servers, c.settings);
    W2kResolver& resolver = *owner;
    std::string hosts = "stale";
    EXPECT_EQ(resolver.DNSResolveSMTPServers("missing.example.test", hosts), c.result);
    EXPECT_EQ(hosts, "");
    for (size_t i = 0; i < servers.size(); ++i) EXPECT_EQ(servers[i]->log().size(), c.queriesPerServer[i]) << i;
  }
}

TEST(W2kResolveSMTPServers, ExchangesByPreferenceThenAddressesThenAlias) {
  auto servers = makeServers(2);
  LoopbackNameServer& first = *servers[0];
  first.add(DnsRecord::mx("mail.example.test", 20, "mx20.example.test"));
  first.add(DnsRecord::mx("mail.example.test", 10, "mx10.example.test"));
  first.add(DnsRecord::mx("mail.example.test", 30, "mx30.example.test"));
  first.add(DnsRecord::a("plain.example.test", "192.0.2.7"));
  first.add(DnsRecord::a("plain.example.test", "192.0.2.8"));
  first.add(DnsRecord::host("alias.example.test", zv::dns::kTypeCNAME, "mail.example.test"));
  auto owner = initialized(servers);
  W2kResolver& resolver = *owner;

  std::string hosts;
  EXPECT_EQ(resolver.DNSResolveSMTPServers("mail.example.test", hosts), 0);
  EXPECT_EQ(hosts, "mx10.example.test,mx20.example.test,mx30.example.test");

  EXPECT_EQ(resolver.DNSResolveSMTPServers("PLAIN.example.test", hosts), 0);
  EXPECT_EQ(hosts, "192.0.2.7,192.0.2.8");

  EXPECT_EQ(resolver.DNSResolveSMTPServers("alias.example.test", hosts), 0);
  EXPECT_EQ(hosts, "mx10.example.test,mx20.example.test,mx30.example.test");

  // Every answer came from the first server: a found address list is success.
  EXPECT_TRUE(servers[1]->log().empty());
  std::vector<std::string> asked;
  for (const auto& entry : first.log()) asked.push_back(entry.name + "/" + std::to_string(entry.type));
  const std::vector<std::string> expected = {
      "mail.example.test/15",  "PLAIN.example.test/15", "PLAIN.example.test/1", "alias.example.test/15",
      "alias.example.test/1", "alias.example.test/5",  "mail.example.test/15"};
  EXPECT_EQ(asked, expected);
}

TEST(W2kResolveSMTPServers, ThreadsLookUpAtOnce) {
  auto servers = makeServers(1);
  constexpr int kThreads = 8;
  for (int i = 0; i < kThreads; ++i)
    servers[0]->add(DnsRecord::mx("d" + std::to_string(i) + ".example.test", 10, "mx" + std::to_string(i) + ".example.test"));
  auto owner = initialized(servers);
  std::vector<std::string> found(kThreads);
  std::vector<int> results(kThreads, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      results[static_cast<size_t>(i)] = owner->DNSResolveSMTPServers(("d" + std::to_string(i) + ".example.test").c_str(),
                                                                      found[static_cast<size_t>(i)]);
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(results[static_cast<size_t>(i)], 0);
    EXPECT_EQ(found[static_cast<size_t>(i)], "mx" + std::to_string(i) + ".example.test");
  }
}

TEST(W2kResolveSMTPServers, TruncatedAnswerIsAskedAgainOverTcp) {
  auto servers = makeServers(1);
  servers[0]->setMode(Mode::TruncateUdp);
  servers[0]->add(DnsRecord::mx("big.example.test", 5, "mx.big.example.test"));
  auto owner = initialized(servers);
  W2kResolver& resolver = *owner;
  std::string hosts;
  EXPECT_EQ(resolver.DNSResolveSMTPServers("big.example.test", hosts), 0);
  EXPECT_EQ(hosts, "mx.big.example.test");
  const auto log = servers[0]->log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].overTcp);
  EXPECT_TRUE(log[1].overTcp);
}

TEST(W2kResolveSMTPServers, HostsTextStopsBeforeTheNameThatWouldPassTheLimit) {
  auto servers = makeServers(1);
  // 100 exchanges of 60 characters: 6099 characters joined.
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) {
    char label[8];
    std::snprintf(label, sizeof label, "%03d", i);
    names.push_back(std::string(label) + std::string(39, 'x') + ".many.example.test");
    servers[0]->add(DnsRecord::mx("many.example.test", static_cast<uint16_t>(i), names.back()));
  }
  servers[0]->add(DnsRecord::mx("many.example.test", 200, "beyond.many.example.test"));
  auto owner = initialized(servers);
  W2kResolver& resolver = *owner;
  std::string hosts;
  EXPECT_EQ(resolver.DNSResolveSMTPServers("many.example.test", hosts), 0);
  // 67 names of 60 characters and 66 commas fit in 4095 characters; the 68th does not.
  std::string expected;
  for (int i = 0; i < 67; ++i) expected += (i ? "," : "") + names[static_cast<size_t>(i)];
  EXPECT_EQ(hosts, expected);
  EXPECT_LE(hosts.size(), 4095u);
}

TEST(W2kResolver, NothingIsAskedBeforeInitializeOrForANameThatCannotBeOne) {
  auto servers = makeServers(1);
  W2kResolver resolver;
  std::string text = "stale";
  EXPECT_EQ(resolver.DNSResolveSMTPServers("example.test", text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(resolver.DNSCheckForRecord("example.test", text, "T_MX"), 0);
  resolver.DNSInitialize(servers[0]->address().c_str());
  const std::string tooLong = std::string(64, 'a') + ".example.test";
  for (const std::string& name : {std::string("a..example.test"), tooLong, std::string()}) {
    EXPECT_EQ(resolver.DNSResolveSMTPServers(name.c_str(), text), zv::dns::kNameError) << name;
  }
  EXPECT_TRUE(servers[0]->log().empty());
}

TEST(W2kResolver, FirstNonEmptyServerListStays) {
  auto servers = makeServers(2);
  servers[0]->add(DnsRecord::a("host.example.test", "192.0.2.1"));
  servers[1]->add(DnsRecord::a("host.example.test", "192.0.2.2"));
  W2kResolver resolver;
  LogCapture capture;
  ASSERT_EQ(resolver.SetLoggingFunction(reinterpret_cast<intptr_t>(&capture), &LogCapture::callback, 0, 0), 1);
  EXPECT_EQ(resolver.DNSInitialize(""), 1);
  EXPECT_EQ(resolver.DNSInitialize(servers[0]->address().c_str()), 1);
  EXPECT_EQ(resolver.DNSInitialize(servers[1]->address().c_str()), 1);
  std::string answer;
  EXPECT_EQ(resolver.DNSCheckForRecord("host.example.test", answer, "T_A"), 1);
  EXPECT_EQ(answer, "192.0.2.1");
  EXPECT_TRUE(capture.has("ZV-I0073: ZVW2KDNS Initialized to use DNS Servers (" + servers[0]->address() + ")\n"));
  EXPECT_EQ(capture.levelOf("ZV-I0073: ZVW2KDNS Initialized"), 5);
}

struct CheckCase {
  const char* typeName;
  const char* name;
  int result;
  const char* answer;
  const char* askedName;  // what the server was asked, "" for nothing
  uint16_t askedType;
};

TEST(W2kCheckForRecord, TypeTable) {
  auto servers = makeServers(1);
  LoopbackNameServer& server = *servers[0];
  server.add(DnsRecord::mx("zone.test", 20, "mx20.zone.test"));
  server.add(DnsRecord::mx("zone.test", 10, "mx10.zone.test"));
  server.add(DnsRecord::a("zone.test", "192.0.2.1"));
  server.add(DnsRecord::a("zone.test", "192.0.2.2"));
  server.add(DnsRecord::host("zone.test", zv::dns::kTypeNS, "ns1.zone.test"));
  server.add(DnsRecord::host("zone.test", zv::dns::kTypeNS, "ns2.zone.test"));
  server.add(DnsRecord::host("www.zone.test", zv::dns::kTypeCNAME, "zone.test"));
  server.add(DnsRecord::host("1.2.0.192.in-addr.arpa", zv::dns::kTypePTR, "host.zone.test"));
  server.add(DnsRecord::host("1.2.0.192.in-addr.arpa", zv::dns::kTypePTR, "other.zone.test"));
  server.add(DnsRecord::txt("zone.test", {"first string", "second"}));
  server.add(DnsRecord::txt("spf.zone.test", {"v=spf1 mx -all"}));
  server.add(DnsRecord::txt("long.zone.test", {"v=spf1 include:a.zone.test", " include:b.zone.test -all"}));
  server.add(DnsRecord::txt("late.zone.test", {"not spf", "v=spf1 a", " -all"}));
  server.add(DnsRecord::txt("nospf.zone.test", {"v=spf1mx -all"}));
  auto owner = initialized(servers);
  W2kResolver& resolver = *owner;

  const CheckCase cases[] = {
      {"T_MX", "zone.test", 1, "mx10.zone.test,mx20.zone.test", "zone.test", 15},
      {"t_mx", "zone.test", 1, "mx10.zone.test,mx20.zone.test", "zone.test", 15},
      {"T_A", "zone.test", 1, "192.0.2.1", "zone.test", 1},
      {"T_A_ALL", "zone.test", 1, "192.0.2.1,192.0.2.2", "zone.test", 1},
      {"T_CNAME", "www.zone.test", 1, "zone.test", "www.zone.test", 5},
      {"T_PTR", "192.0.2.1", 1, "host.zone.test", "1.2.0.192.in-addr.arpa", 12},
      {"t_ptr_all", "192.0.2.1", 1, "host.zone.test,other.zone.test", "1.2.0.192.in-addr.arpa", 12},
      {"T_NS", "zone.test", 1, "ns1.zone.test,ns2.zone.test", "zone.test", 2},
      {"T_TXT", "zone.test", 1, "first string", "zone.test", 16},
      {"T_SPF", "spf.zone.test", 1, "v=spf1 mx -all", "spf.zone.test", 16},
      {"T_SPF", "long.zone.test", 1, "v=spf1 include:a.zone.test include:b.zone.test -all", "long.zone.test", 16},
      {"T_SPF", "late.zone.test", 1, "v=spf1 a -all", "late.zone.test", 16},
      {"T_SPF", "nospf.zone.test", 0, "", "nospf.zone.test", 16},
      {"T_SPF", "zone.test", 0, "", "zone.test", 16},
      {"T_PTR", "missing.zone.test", zv::dns::kNameError, "", "", 0},
      {"T_SOA", "zone.test", 0, "", "", 0},
      {"", "zone.test", 0, "", "", 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(std::string(c.typeName) + " " + c.name);
    const size_t before = server.log().size();
    std::string answer = "stale";
    EXPECT_EQ(resolver.DNSCheckForRecord(c.name, answer, c.typeName), c.result);
    EXPECT_EQ(answer, c.answer);
    const auto log = server.log();
    if (c.askedName[0] == '\0') {
      EXPECT_EQ(log.size(), before);
    } else {
      ASSERT_EQ(log.size(), before + 1);
      EXPECT_EQ(log.back().name, c.askedName);
      EXPECT_EQ(log.back().type, c.askedType);
    }
  }
}

TEST(W2kCheckForRecord, AnswerWithoutAResultGoesOnAndAMissingNameEnds) {
  auto servers = makeServers(2);
  servers[0]->add(DnsRecord::txt("zone.test", {"not spf"}));
  servers[1]->add(DnsRecord::txt("zone.test", {"v=spf1 -all"}));
  auto resolver = initialized(servers);
  std::string answer;
  // A TXT answer without an SPF record counts as a failed query: the next server is asked.
  EXPECT_EQ(resolver->DNSCheckForRecord("zone.test", answer, "T_SPF"), 1);
  EXPECT_EQ(answer, "v=spf1 -all");
  EXPECT_EQ(servers[0]->log().size(), 1u);
  EXPECT_EQ(servers[1]->log().size(), 1u);
  EXPECT_EQ(resolver->DNSCheckForRecord("gone.zone.test", answer, "T_SPF"), zv::dns::kNameError);
  EXPECT_EQ(servers[0]->log().size(), 2u);
  EXPECT_EQ(servers[1]->log().size(), 1u);
}

TEST(W2kLogging, LinesAndTheirLevels) {
  auto servers = makeServers(1);
  servers[0]->add(DnsRecord::txt("spf.zone.test", {"v=spf1", " -all"}));
  servers[0]->add(DnsRecord::mx("zone.test", 1, "mx.zone.test"));
  W2kResolver resolver;
  LogCapture capture;
  EXPECT_EQ(resolver.SetLoggingFunction(reinterpret_cast<intptr_t>(&capture), nullptr, 7, 8), 2);
  ASSERT_EQ(resolver.SetLoggingFunction(reinterpret_cast<intptr_t>(&capture), &LogCapture::callback, 7, 8), 1);
  EXPECT_EQ(resolver.SetLoggingFunction(reinterpret_cast<intptr_t>(&capture), &LogCapture::callback, 7, 8), 0);
  resolver.DNSInitialize(servers[0]->address().c_str());
  std::string text;
  resolver.DNSResolveSMTPServers("zone.test", text);
  resolver.DNSCheckForRecord("spf.zone.test", text, "T_SPF");
  resolver.DNSCheckForRecord("nothing.zone.test", text, "T_SPF");
  EXPECT_EQ(text, "");
  const std::string server = servers[0]->address();
  EXPECT_EQ(capture.value1, 7);
  EXPECT_EQ(capture.value2, 8);
  EXPECT_TRUE(capture.has("ZV-IXXXX: Searching DNS Server (" + server + ") for records for:zone.test\n"));
  EXPECT_EQ(capture.levelOf("ZV-IXXXX: Searching DNS Server (" + server + ") for records"), 8);
  EXPECT_TRUE(capture.has("ZV-IXXXX: Searching DNS Server (" + server + ") for SPF records for:spf.zone.test\n"));
  EXPECT_EQ(capture.levelOf("ZV-IXXXX: Searching DNS Server (" + server + ") for SPF"), 9);
  EXPECT_TRUE(capture.has("ZV-IXXXX: Record count:2\n"));
  EXPECT_TRUE(capture.has("ZV-IXXXX: TXT item length:6\n"));
  EXPECT_TRUE(capture.has("ZV-IXXXX: TXT item:v=spf1\n"));
  EXPECT_TRUE(capture.has("ZV-IXXXX: DNS lookup of nothing.zone.test failed (Error 9003)\n"));
  for (const char* prefix : {"ZV-IXXXX: Record count", "ZV-IXXXX: TXT item", "ZV-IXXXX: DNS lookup of"})
    EXPECT_EQ(capture.levelOf(prefix), 9) << prefix;
}

TEST(W2kCheckForRecord, SpfTooLongForTheAnswerStopsAtTheLimit) {
  auto servers = makeServers(1);
  std::vector<std::string> strings = {"v=spf1"};
  for (int i = 0; i < 20; ++i) strings.push_back(" " + std::string(250, static_cast<char>('a' + i)));
  servers[0]->add(DnsRecord::txt("huge.zone.test", strings));
  auto owner = initialized(servers);
  W2kResolver& resolver = *owner;
  LogCapture capture;
  resolver.SetLoggingFunction(reinterpret_cast<intptr_t>(&capture), &LogCapture::callback, 0, 0);
  std::string answer;
  EXPECT_EQ(resolver.DNSCheckForRecord("huge.zone.test", answer, "T_SPF"), 1);
  // "v=spf1" and 16 strings of 251 characters: 4022; the 17th would pass 4095.
  std::string expected = "v=spf1";
  for (size_t i = 1; i <= 16; ++i) expected += strings[i];
  EXPECT_EQ(answer, expected);
  EXPECT_TRUE(capture.has("ZV-IXXXX: Data too big to handle\n"));
}

TEST(W2kSpf, StartOfAnSpfRecord) {
  const std::pair<const char*, bool> cases[] = {
      {"v=spf1", true}, {"v=spf1 -all", true}, {"v=spf1\t-all", true},
      {"v=spf1x", false}, {"V=SPF1 -all", false}, {" v=spf1", false}, {"", false}};
  for (const auto& [text, spf] : cases) EXPECT_EQ(zv::dns::IsSPFRecord(text), spf) << text;
}

}  // namespace
