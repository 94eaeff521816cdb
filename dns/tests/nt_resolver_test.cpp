// The resolver-library variant: its name tables, its server list (the
// machine's configuration plus the given servers), record queries and their
// printed texts, and the "DNSRequest" mutex held across processes.
#include "dns/nt_resolver.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "dns/dns_query.h"
#include "dns/dns_resolver.h"
#include "dns/tests/dns_test_support.h"
#include "platform/named_mutex.h"
#include "testsupport/processes.h"

namespace {

using namespace dnstest;
using zv::dns::NtResolver;

// Points the machine's resolver configuration at the given servers for one test.
class MachineServers {
 public:
  explicit MachineServers(const std::vector<const LoopbackNameServer*>& servers) {
    const char* before = std::getenv("ZELVANE_RESOLV_CONF");
    if (before != nullptr) before_ = before;
    file_ = home().path("resolv-" + std::to_string(++count_) + ".conf");
    std::ofstream out(file_);
    for (const LoopbackNameServer* server : servers) out << server->configLine();
    out.close();
    ::setenv("ZELVANE_RESOLV_CONF", file_.c_str(), 1);
  }
  ~MachineServers() { ::setenv("ZELVANE_RESOLV_CONF", before_.c_str(), 1); }

 private:
  static inline int count_ = 0;
  std::string before_, file_;
};

// What a piece of work printed on standard output, run in a child process.
std::string printedBy(const std::function<int()>& body) {
  static int count = 0;
  const testsupport::ChildOutcome outcome =
      testsupport::RunInChild(body, home().path("printed-" + std::to_string(++count) + ".txt"));
  EXPECT_EQ(outcome.exitCode, 0);
  return outcome.output;
}

TEST(NtNames, ClassAndTypeTables) {
  const std::pair<const char*, int> classes[] = {
      {"C_IN", 1}, {"in", 1}, {"C_CHAOS", 3}, {"chaos", 3}, {"c_hs", 4}, {"HS", 4},
      {"*", 255}, {"C_ANY", 255}, {"any", 255}, {"C_XX", -1}, {"", -1}, {"C_", -1}, {"IN ", -1}};
  for (const auto& [name, number] : classes) EXPECT_EQ(zv::dns::GetDNSClassNumber(name), number) << name;
  const std::pair<const char*, int> types[] = {
      {"T_A", 1}, {"a", 1}, {"T_NS", 2}, {"cname", 5}, {"T_SOA", 6}, {"NULL", 10}, {"T_PTR", 12},
      {"t_mx", 15}, {"TXT", 16}, {"T_X25", 19}, {"nsap_ptr", 23}, {"T_AAAA", 28}, {"SRV", 33},
      {"T_NAPTR", 35}, {"UINFO", 100}, {"T_UNSPEC", 103}, {"IXFR", 251}, {"T_MAILA", 254},
      {"*", 255}, {"T_ANY", 255}, {"any", 255},
      {"T_A_ALL", -1}, {"T_SPF", -1}, {"T_PTR_ALL", -1}, {"", -1}, {"T_", -1}, {"T_T_A", -1}};
  for (const auto& [name, number] : types) EXPECT_EQ(zv::dns::GetDNSTypeNumber(name), number) << name;
}

TEST(NtAppend, ValuesThatDoNotFitAreLeftOutAndLaterShortOnesStillJoin) {
  const std::string printed = printedBy([] {
    std::string text;
    zv::dns::AppendRecordValue(1, 1, std::string(4000, 'a'), text);
    zv::dns::AppendRecordValue(1, 5, "skipped-other-type", text);
    zv::dns::AppendRecordValue(1, 1, std::string(95, 'b'), text);  // 4096 with the comma
    zv::dns::AppendRecordValue(1, 1, std::string(94, 'c'), text);  // 4095 exactly
    zv::dns::AppendRecordValue(255, 16, "d", text);                // full
    return text == std::string(4000, 'a') + "," + std::string(94, 'c') ? 0 : 1;
  });
  EXPECT_EQ(printed, "DNS Overflow\nDNS Overflow\n");
  std::string any;
  zv::dns::AppendRecordValue(255, 16, "txt", any);
  zv::dns::AppendRecordValue(255, 1, "192.0.2.1", any);
  EXPECT_EQ(any, "txt,192.0.2.1");
}

TEST(NtInitialize, ListWithoutAnAddressIsAnInvalidArgument) {
  const std::string printed = printedBy([] {
    NtResolver resolver;
    if (resolver.DNSInitialize("dns.example 300.1.1.1") != zv::dns::kInvalidArgument) return 1;
    if (resolver.DNSInitialize("") != zv::dns::kInvalidArgument) return 2;
    return resolver.DNSInitialize("junk 192.0.2.53") == 1 ? 0 : 3;
  });
  EXPECT_EQ(printed, "Invalid DNS server addresses (dns.example 300.1.1.1).\nInvalid DNS server addresses ().\n");
}

TEST(NtInitialize, MachineServersComeFirstAndGivenOnesAreAdded) {
  LoopbackNameServer machine, given;
  machine.add(DnsRecord::a("host.zone.test", "192.0.2.1"));
  given.add(DnsRecord::a("host.zone.test", "192.0.2.2"));
  given.add(DnsRecord::a("given.zone.test", "192.0.2.3"));
  {
    MachineServers config({&machine});
    NtResolver resolver;
    ASSERT_EQ(resolver.DNSInitialize(given.address().c_str()), 1);
    std::string answer;
    EXPECT_EQ(resolver.DNSCheckForRecord("host.zone.test", answer, "C_IN", "T_A"), 1);
    EXPECT_EQ(answer, "192.0.2.1");
    EXPECT_TRUE(given.log().empty());
  }
  {
    MachineServers config({});
    NtResolver resolver;
    ASSERT_EQ(resolver.DNSInitialize(("junk " + given.address()).c_str()), 1);
    std::string answer;
    EXPECT_EQ(resolver.DNSCheckForRecord("given.zone.test", answer, "in", "a"), 1);
    EXPECT_EQ(answer, "192.0.2.3");
  }
}

class NtQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    home();
    server_.add(DnsRecord::mx("zone.test", 20, "mx20.zone.test"));
    server_.add(DnsRecord::mx("zone.test", 10, "mx10a.zone.test"));
    server_.add(DnsRecord::mx("zone.test", 10, "mx10b.zone.test"));
    server_.add(DnsRecord::a("zone.test", "192.0.2.1"));
    server_.add(DnsRecord::a("plain.zone.test", "192.0.2.5"));
    server_.add(DnsRecord::a("plain.zone.test", "192.0.2.6"));
    server_.add(DnsRecord::txt("plain.zone.test", {"text"}));
    server_.add(DnsRecord::host("zone.test", zv::dns::kTypeNS, "ns.zone.test"));
    server_.add(DnsRecord::host("www.zone.test", zv::dns::kTypeCNAME, "zone.test"));
    server_.add(DnsRecord::host("1.2.0.192.in-addr.arpa", zv::dns::kTypePTR, "host.zone.test"));
    server_.add(DnsRecord::txt("bare.zone.test", {"only text"}));
    ASSERT_EQ(resolver_.DNSInitialize(server_.address().c_str()), 1);
  }
  MachineServers noMachineServers_{{}};
  LoopbackNameServer server_;
  NtResolver resolver_;
};

TEST_F(NtQueries, MailExchangersByPreferenceThenAddresses) {
  std::string hosts;
  EXPECT_EQ(resolver_.DNSResolveSMTPServers("zone.test", hosts), 0);
  // The two preference-10 names, in either order, then the preference-20 one.
  EXPECT_TRUE(hosts == "mx10a.zone.test,mx10b.zone.test,mx20.zone.test" ||
              hosts == "mx10b.zone.test,mx10a.zone.test,mx20.zone.test")
      << hosts;
  EXPECT_EQ(resolver_.DNSResolveSMTPServers("plain.zone.test", hosts), 0);
  EXPECT_EQ(hosts, "192.0.2.5,192.0.2.6");
  EXPECT_EQ(resolver_.DNSResolveSMTPServers("missing.zone.test", hosts), zv::dns::kNameError);
  EXPECT_EQ(hosts, "");
  // A name with neither exchangers nor addresses: success with an empty text.
  EXPECT_EQ(resolver_.DNSResolveSMTPServers("bare.zone.test", hosts), 0);
  EXPECT_EQ(hosts, "");
  EXPECT_EQ(resolver_.DNSResolveSMTPServers("", hosts), zv::dns::kInvalidArgument);
}

TEST_F(NtQueries, RecordsByClassAndTypeName) {
  struct Case {
    const char* name;
    const char* className;
    const char* typeName;
    int result;
    const char* answer;
  };
  const Case cases[] = {
      {"192.0.2.1", "C_IN", "T_PTR", 1, "host.zone.test"},
      {"zone.test", "C_IN", "T_MX", 1, "mx20.zone.test,mx10a.zone.test,mx10b.zone.test"},  // answer order
      {"zone.test", "IN", "NS", 1, "ns.zone.test"},
      {"www.zone.test", "C_IN", "T_CNAME", 1, "zone.test"},
      {"plain.zone.test", "C_IN", "T_ANY", 1, "192.0.2.5,192.0.2.6"},  // TXT values are not taken
      {"plain.zone.test", "C_IN", "T_TXT", 0, ""},
      {"missing.zone.test", "C_IN", "T_A", 0, ""},
      {"zone.test", "C_XX", "T_A", 0, ""},
      {"not-an-address", "C_IN", "T_PTR", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.typeName);
    std::string answer = "stale";
    EXPECT_EQ(resolver_.DNSCheckForRecord(c.name, answer, c.className, c.typeName), c.result);
    EXPECT_EQ(answer, c.answer);
  }
  const auto log = server_.log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().name, "1.2.0.192.in-addr.arpa");
  EXPECT_EQ(log.front().type, zv::dns::kTypePTR);
}

TEST_F(NtQueries, InvalidArgumentsArePrintedAndNothingIsAsked) {
  struct Case {
    const char* name;
    const char* className;
    const char* typeName;
    const char* printed;
  };
  const Case cases[] = {
      {"zone.test", "C_IN", "T_A_ALL", "Invalid DNS Resource Type (T_A_ALL).\n"},
      {"zone.test", "C_IN", "T_SPF", "Invalid DNS Resource Type (T_SPF).\n"},
      {"zone.test", "C_BAD", "T_A", "Invalid DNS Resource Class (C_BAD).\n"},
      {"", "C_IN", "T_A", "Invalid resource name (empty): \n"},
      {"host.zone.test", "C_IN", "T_PTR", "Invalid resource name (empty): \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    NtResolver& resolver = resolver_;
    const std::string printed = printedBy([&] {
      std::string answer;
      const int result = resolver.QueryRecords(c.name, answer, c.className, c.typeName);
      return result == zv::dns::kInvalidArgument && resolver.DNSCheckForRecord(c.name, answer, c.className,
                                                                                c.typeName) == 0
                 ? 0
                 : 1;
    });
    EXPECT_EQ(printed, std::string(c.printed) + c.printed);
  }
  EXPECT_TRUE(server_.log().empty());
}

TEST(NtFailures, ResolverFailuresAsStatuses) {
  home();
  MachineServers none({});
  const std::pair<Mode, int> cases[] = {{Mode::NameError, zv::dns::kNameError}, {Mode::ServerFailure, zv::dns::kTimeout}};
  for (const auto& [mode, status] : cases) {
    LoopbackNameServer server;
    server.setMode(mode);
    NtResolver resolver;
    ASSERT_EQ(resolver.DNSInitialize(server.address().c_str()), 1);
    std::string text = "stale";
    EXPECT_EQ(resolver.DNSResolveSMTPServers("zone.test", text), status);
    EXPECT_EQ(text, "");
    EXPECT_EQ(resolver.DNSCheckForRecord("zone.test", text, "C_IN", "T_MX"), 0);
    EXPECT_FALSE(server.log().empty());
  }
}

TEST(NtBlacklist, NothingIsListed) {
  // Through the library itself: the outputs keep what they held.
  char response[1024] = "kept";
  char listName[1024] = "kept too";
  void* library = dlopen(ZV_APP_DIR "/ZVNTDNS.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto check = reinterpret_cast<zv::dns::HasORBDBEntryCall>(dlsym(library, "HasORBDBEntry"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check("", "127.0.0.2", response, listName), 0);
  EXPECT_EQ(check("spam.example", "192.0.2.1", response, listName), 0);
  EXPECT_STREQ(response, "kept");
  EXPECT_STREQ(listName, "kept too");
  dlclose(library);
}

TEST(NtMutex, AQueryHoldsTheRequestMutexAgainstOtherProcesses) {
  home();
  MachineServers none({});
  LoopbackNameServer server;
  server.add(DnsRecord::a("held.zone.test", "192.0.2.9"));
  server.hold();
  // The query runs in a child process; this process looks at the mutex.
  int childResult = -1;
  std::thread child([&] {
    childResult = testsupport::RunInChild([&] {
      NtResolver resolver;
      if (resolver.DNSInitialize(server.address().c_str()) != 1) return 2;
      std::string answer;
      return resolver.DNSCheckForRecord("held.zone.test", answer, "C_IN", "T_A") == 1 && answer == "192.0.2.9" ? 0 : 1;
    }).exitCode;
  });
  const bool asked = server.waitForQueries(1, 30000);
  zv::NamedMutex request(zv::dns::kRequestMutexName);
  const bool takenWhileAsked = request.lock(0);
  if (takenWhileAsked) request.unlock();
  server.release();
  child.join();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(takenWhileAsked);
  EXPECT_EQ(childResult, 0);
  EXPECT_TRUE(request.lock(0));
  request.unlock();

}

}  // namespace
