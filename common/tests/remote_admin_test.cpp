// The remote-administration session against a scripted host on loopback:
// the per-call decision, the exact AUTH, LOAD, PING and QUIT texts, when a
// connection is kept, replaced or given up, and the one-call-at-a-time lock.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/remote_admin.h"
#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "common/tests/test_home.h"
#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/line_client.h"
#include "testsupport/name_server.h"
#include "testsupport/ports.h"
#include "testsupport/processes.h"

namespace {

using admin_test::FakeAdminHost;
using admin_test::HostAction;
using admin_test::kFailureReply;
using admin_test::kSuccessReply;
using zv::reg::Hive;

constexpr const char* kAdministrationKey = "SOFTWARE\\Zelvane\\Zelvane\\Administration";
constexpr const char* kHostsKey = "Software\\Zelvane\\Zelvane\\Administration\\Hosts";
constexpr const char* kPing = "<DATA><METHOD>PING</METHOD></DATA>";
constexpr const char* kQuit = "<DATA><METHOD>QUIT</METHOD></DATA>";
constexpr const char* kTimeoutVariable = "ZELVANE_REMOTE_ADMIN_TIMEOUT_MS";
constexpr const char* kDefaultPortVariable = "ZELVANE_REMOTE_ADMIN_DEFAULT_PORT";
// The reply time-out of the tests whose host answers: long enough for a
// loaded machine, since a late reply would be taken for a lost host.
constexpr const char* kPatientTimeoutMs = "10000";

std::string authText(const std::string& protocol, const std::string& credentials) {
  return "<DATA><METHOD>AUTH</METHOD><PROTOCOL>" + protocol + "</PROTOCOL><CREDENTIALS>" + credentials +
         "</CREDENTIALS><REALM></REALM><Library>ZVAIAU.DLL</Library></DATA>";
}
std::string loadText(const std::string& library) {
  return "<DATA><METHOD>LOAD</METHOD><LIBRARY>" + library + "</LIBRARY></DATA>";
}

class RemoteSession : public ::testing::Test {
 protected:
  void SetUp() override {
    common_test::testRoot();
    setenv(kTimeoutVariable, kPatientTimeoutMs, 1);
    unsetenv(kDefaultPortVariable);
    zv::reg::deleteKey(Hive::CurrentUser, kAdministrationKey);
    zv::reg::deleteKey(Hive::LocalMachine, kAdministrationKey);
    RemoteAdmin_SetCurrentHost("");
    RemoteAdmin_Close();
  }
  void TearDown() override {
    RemoteAdmin_Close();
    SetUp();
  }
  static void forceDefaultHost(uint32_t value) {
    ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, kAdministrationKey, "ForceDefaultHost", value));
  }
  static void addHost(const std::string& name, const std::string& address, int port,
                      const std::string& credentials = "admin:secret", const std::string& protocol = "BASIC") {
    std::string key = std::string(kHostsKey) + "\\" + name;
    ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", address));
    if (port >= 0) {
      ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
    }
    ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", credentials));
    ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", protocol));
  }
  // For the tests that wait for a host that says nothing.
  static void replyTimeOut(int milliseconds) { setenv(kTimeoutVariable, std::to_string(milliseconds).c_str(), 1); }
  // A port on loopback that nobody listens on.
  static int closedPort() { return testsupport::FreePort(); }
};

using Transcript = std::vector<std::pair<int, std::string>>;
Transcript transcriptOf(const FakeAdminHost& host) {
  Transcript lines;
  for (const auto& r : host.received()) lines.emplace_back(r.connection, r.text);
  // The host serves each connection on its own thread, so only the order
  // within one connection is fixed.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return lines;
}

TEST_F(RemoteSession, NoHostSelectedWorksLocally) {
  EXPECT_EQ(RemoteAdmin_IsDefaultHostForced(), 0);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
  forceDefaultHost(0);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "");
}

TEST_F(RemoteSession, ForceDefaultHostIsReadFromTheUsersHive) {
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kAdministrationKey, "ForceDefaultHost", 1));
  EXPECT_EQ(RemoteAdmin_IsDefaultHostForced(), 0);
  forceDefaultHost(1);
  EXPECT_EQ(RemoteAdmin_IsDefaultHostForced(), 1);
}

TEST_F(RemoteSession, TheHostNamed127001WorksLocallyWithoutASocket) {
  FakeAdminHost host;
  addHost("127.0.0.1", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("127.0.0.1");
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
  // A connection of the test's own: the host accepts in arrival order, so
  // one the call had made would be counted first.
  testsupport::LineClient marker;
  ASSERT_TRUE(marker.connect(host.port()));
  ASSERT_TRUE(testsupport::WaitFor([&] { return host.connections() >= 1; }, 10000));
  EXPECT_EQ(host.connections(), 1);
  EXPECT_EQ(zv::remote_admin::connectionSocket(), -1);
}

TEST_F(RemoteSession, ForcedDefaultHostConnectsAuthenticatesAndLoads) {
  FakeAdminHost host;
  addHost("Default", "127.0.0.1", host.port(), "admin:s3cret", "ZV-PLAIN");
  forceDefaultHost(1);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "Default");
  EXPECT_EQ(transcriptOf(host), (Transcript{{1, authText("ZV-PLAIN", "admin:s3cret")}, {1, loadText("ZVAIPO.DLL")}}));
}

TEST_F(RemoteSession, ASecondCallSendsOnlyPing) {
  FakeAdminHost host;
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  host.clear();
  EXPECT_EQ(RemoteAdmin_Open("zvaipo.dll"), REMOTE_ADMIN_REMOTE);  // names compare without case
  EXPECT_EQ(transcriptOf(host), (Transcript{{1, kPing}}));
  EXPECT_EQ(host.connections(), 1);
}

TEST_F(RemoteSession, AnotherLibraryGetsANewConnectionAndTheOldOneNoQuit) {
  FakeAdminHost host;
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  host.clear();
  ASSERT_EQ(RemoteAdmin_Open("ZVAISO.DLL"), REMOTE_ADMIN_REMOTE);
  ASSERT_TRUE(host.waitForReceived(4));
  EXPECT_EQ(transcriptOf(host), (Transcript{{1, kPing},
                                            {1, "<closed>"},
                                            {2, authText("BASIC", "admin:secret")},
                                            {2, loadText("ZVAISO.DLL")}}));
}

TEST_F(RemoteSession, AnOldConnectionThatNoLongerAnswersGetsQuit) {
  FakeAdminHost host([](const std::string& request, int connection) {
    if (connection == 1 && admin_test::methodOf(request) == "PING") return HostAction::silent();
    return FakeAdminHost::standardAnswer(request);
  });
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  host.clear();
  // One wait runs out on the silent PING; the new connection's replies are
  // awaited as long within the same call.
  replyTimeOut(2000);
  ASSERT_EQ(RemoteAdmin_Open("ZVAIAU.DLL"), REMOTE_ADMIN_REMOTE);
  ASSERT_TRUE(host.waitForReceived(5));
  EXPECT_EQ(transcriptOf(host), (Transcript{{1, kPing},
                                            {1, kQuit},
                                            {1, "<closed>"},
                                            {2, authText("BASIC", "admin:secret")},
                                            {2, loadText("ZVAIAU.DLL")}}));
}

TEST_F(RemoteSession, ALostConnectionIsSetUpAgain) {
  FakeAdminHost host([](const std::string& request, int connection) {
    if (connection == 1 && admin_test::methodOf(request) == "PING") return HostAction::close();
    return FakeAdminHost::standardAnswer(request);
  });
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  host.clear();
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  EXPECT_EQ(host.requests(), (std::vector<std::string>{kPing, authText("BASIC", "admin:secret"), loadText("ZVAIPO.DLL")}));
  EXPECT_EQ(host.connections(), 2);
}

TEST_F(RemoteSession, AnEmptyLibraryNameAuthenticatesWithoutLoad) {
  FakeAdminHost host;
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open(""), REMOTE_ADMIN_REMOTE);
  ASSERT_EQ(RemoteAdmin_Open(""), REMOTE_ADMIN_REMOTE);
  EXPECT_EQ(host.requests(), (std::vector<std::string>{authText("BASIC", "admin:secret"), kPing}));
}

TEST_F(RemoteSession, RefusedAuthOrLoadMakesTheHostUnusable) {
  for (const char* refused : {"AUTH", "LOAD"}) {
    SCOPED_TRACE(refused);
    FakeAdminHost host([refused](const std::string& request, int) {
      if (admin_test::methodOf(request) == refused) return HostAction::reply(kFailureReply);
      return FakeAdminHost::standardAnswer(request);
    });
    addHost("mail", "127.0.0.1", host.port());
    RemoteAdmin_SetCurrentHost("mail");
    EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_UNREACHABLE);
    EXPECT_EQ(zv::remote_admin::connectionSocket(), -1);
    ASSERT_TRUE(host.waitForReceived(std::string(refused) == "AUTH" ? 2 : 3));
    EXPECT_EQ(host.received().back().text, "<closed>");
  }
}

TEST_F(RemoteSession, HostsThatCannotBeReachedAreUnusable) {
  // No name server is configured, so the unknown name is never asked for.
  const std::string resolverConfig = common_test::freshFolder("resolver") + "/resolv.conf";
  testsupport::WriteBytes(resolverConfig, "");
  const char* before = getenv("ZELVANE_RESOLV_CONF");
  const std::string restore = before != nullptr ? before : resolverConfig;
  setenv("ZELVANE_RESOLV_CONF", resolverConfig.c_str(), 1);
  const int closed = closedPort();
  addHost("closed-port", "127.0.0.1", closed);
  addHost("unknown-name", "no-such-host.invalid", closed);
  zv::reg::setString(Hive::CurrentUser, std::string(kHostsKey) + "\\no-address", "Port", "1");
  for (const char* name : {"closed-port", "unknown-name", "no-address", "not-in-table", "closed-port\\..\\x"}) {
    SCOPED_TRACE(name);
    RemoteAdmin_SetCurrentHost(name);
    EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_UNREACHABLE);
  }
  setenv("ZELVANE_RESOLV_CONF", restore.c_str(), 1);
}

TEST_F(RemoteSession, AHostNameIsLookedUpOnlyThroughTheConfiguredServer) {
  FakeAdminHost host;
  testsupport::LoopbackNameServer names("admin.zelvane.test", "127.0.0.1");
  const std::string resolverConfig = common_test::freshFolder("named-resolver") + "/resolv.conf";
  testsupport::WriteBytes(resolverConfig, names.configLine());
  const char* before = getenv("ZELVANE_RESOLV_CONF");
  const std::string restore = before != nullptr ? before : resolverConfig;
  setenv("ZELVANE_RESOLV_CONF", resolverConfig.c_str(), 1);
  addHost("named", "admin.zelvane.test", host.port());
  RemoteAdmin_SetCurrentHost("named");
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  EXPECT_GE(names.queries(), 1);
  EXPECT_EQ(host.connections(), 1);
  setenv("ZELVANE_RESOLV_CONF", restore.c_str(), 1);
}

TEST_F(RemoteSession, AHostThatNeverAnswersIsGivenUpAfterTheTimeOut) {
  FakeAdminHost host([](const std::string&, int) { return HostAction::silent(); });
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  replyTimeOut(300);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_UNREACHABLE);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  // Far below the minute waited without the override.
  EXPECT_LT(waited, std::chrono::milliseconds(20000));
}

TEST_F(RemoteSession, AHostEntryWithoutPortIsReachedOn8081) {
  EXPECT_EQ(zv::remote_admin::kDefaultPort, 8081);
  EXPECT_EQ(zv::remote_admin::defaultPort(), 8081);
  for (const char* unusable : {"", "0", "-1", "65536", "80x"}) {
    setenv(kDefaultPortVariable, unusable, 1);
    EXPECT_EQ(zv::remote_admin::defaultPort(), 8081) << unusable;
  }
  // The connection goes to the default port, here moved to one of the
  // test's own so that nothing depends on 8081 being free.
  FakeAdminHost host;
  ASSERT_GT(host.port(), 0);
  setenv(kDefaultPortVariable, std::to_string(host.port()).c_str(), 1);
  addHost("mail", "127.0.0.1", -1);
  RemoteAdmin_SetCurrentHost("mail");
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  EXPECT_EQ(host.connections(), 1);
}

TEST_F(RemoteSession, CredentialsAndProtocolAreCutTo255Characters) {
  FakeAdminHost host;
  addHost("mail", "127.0.0.1", host.port(), std::string(300, 'c'), std::string(300, 'p'));
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  EXPECT_EQ(host.requests().front(), authText(std::string(255, 'p'), std::string(255, 'c')));
}

TEST_F(RemoteSession, SelectingThisMachineAgainDropsTheConnectionWithoutQuit) {
  FakeAdminHost host;
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  RemoteAdmin_SetCurrentHost("");
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
  ASSERT_TRUE(host.waitForReceived(3));
  EXPECT_EQ(host.received().back().text, "<closed>");
  EXPECT_EQ(host.requests().size(), 2u);  // AUTH and LOAD, no QUIT
}

TEST_F(RemoteSession, SuiteProgramsAlwaysWorkLocally) {
  forceDefaultHost(1);
  RemoteAdmin_SetCurrentHost("mail.example.com");
  EXPECT_EQ(zv::remote_admin::open("ZVAIPO.DLL", true), REMOTE_ADMIN_LOCAL);
  EXPECT_FALSE(zv::remote_admin::isDefaultHostForced(true));
  EXPECT_TRUE(zv::remote_admin::isDefaultHostForced(false));
  RemoteAdmin_SetCurrentHost("");
  EXPECT_EQ(zv::remote_admin::open("ZVAIPO.DLL", true), REMOTE_ADMIN_LOCAL);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "");  // not switched to Default either
}

TEST_F(RemoteSession, HostNameIsCutTo1023Characters) {
  RemoteAdmin_SetCurrentHost(std::string(2000, 'h').c_str());
  EXPECT_EQ(strlen(RemoteAdmin_CurrentHost()), 1023u);
  RemoteAdmin_SetCurrentHost(nullptr);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "");
}

// The reply of an EXEC naming function "Echo<n>": parameter 0 = n, sent in
// pieces or whole.
HostAction echoNumber(const std::string& request, bool inPieces) {
  if (admin_test::methodOf(request) != "EXEC") return FakeAdminHost::standardAnswer(request);
  size_t at = request.find("<FUNCTION>Echo");
  int32_t number = atoi(request.c_str() + at + 14);
  char payload[64];
  RemoteAdmin_Serialize(&number, 4, payload, sizeof payload);
  std::string element = "<PARAMETER0 SIZE=4>" + std::string(payload) + "</PARAMETER0>";
  if (!inPieces) return HostAction::reply("<DATA>" + element + "</DATA>");
  return HostAction::replyInPieces({"<DATA><PARAMETER0 SIZE=4>", std::string(payload) + "</PARAMETER0>", "</DATA>"});
}
HostAction echoInPieces(const std::string& request, int) { return echoNumber(request, true); }
HostAction echoWhole(const std::string& request, int) { return echoNumber(request, false); }

TEST_F(RemoteSession, AReplyIsReadUntilItsEndEvenInPieces) {
  FakeAdminHost host(echoInPieces);
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  std::vector<char> request(kRemoteAdminBufferSize), reply(kRemoteAdminBufferSize);
  RemoteAdmin_BuildExecRequest(request, "Echo77");
  ASSERT_EQ(RemoteAdmin_Exchange(request.data(), reply.data(), kRemoteAdminBufferSize), 1);
  int32_t result = 0;
  EXPECT_EQ(RemoteAdmin_GetParameter(reply.data(), 0, &result, 4), 1);
  EXPECT_EQ(result, 77);
}

TEST_F(RemoteSession, ARemoteCallPrintsNothing) {
  FakeAdminHost host(echoWhole);
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  std::string output = testsupport::PrintedBy([&] {
    ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
    for (int call = 0; call < 3; ++call) {
      std::vector<char> request(kRemoteAdminBufferSize), reply(kRemoteAdminBufferSize);
      RemoteAdmin_BuildExecRequest(request, "Echo77");
      const char record[260] = "example.test";
      ASSERT_EQ(RemoteAdmin_AddParameter(request, 1, record, sizeof record), 1);
      ASSERT_EQ(RemoteAdmin_Exchange(request.data(), reply.data(), kRemoteAdminBufferSize), 1);
      int32_t result = 0;
      EXPECT_EQ(RemoteAdmin_GetParameter(reply.data(), 0, &result, 4), 1);
      EXPECT_EQ(result, 77);
    }
  });
  EXPECT_EQ(output, "");
}

TEST_F(RemoteSession, AnUnansweredRequestFailsAndTheNextCallStartsAfresh) {
  FakeAdminHost host([](const std::string& request, int connection) {
    if (connection == 1 && admin_test::methodOf(request) == "EXEC") return HostAction::silent();
    return FakeAdminHost::standardAnswer(request);
  });
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  ASSERT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  std::vector<char> request(kRemoteAdminBufferSize), reply(kRemoteAdminBufferSize);
  RemoteAdmin_BuildExecRequest(request, "PostofficeGet");
  replyTimeOut(300);
  EXPECT_EQ(RemoteAdmin_Exchange(request.data(), reply.data(), kRemoteAdminBufferSize), 0);
  setenv(kTimeoutVariable, kPatientTimeoutMs, 1);
  host.clear();
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_REMOTE);
  EXPECT_EQ(host.requests(), (std::vector<std::string>{authText("BASIC", "admin:secret"), loadText("ZVAIPO.DLL")}));
}

TEST_F(RemoteSession, TwoThreadsNeverInterleaveOnTheConnection) {
  FakeAdminHost host(echoWhole);
  addHost("mail", "127.0.0.1", host.port());
  RemoteAdmin_SetCurrentHost("mail");
  std::vector<int> wrong(2, 0);
  auto worker = [&](int id) {
    for (int i = 0; i < 15; ++i) {
      int32_t number = id * 1000 + i;
      auto guard = zv::remote_admin::lockSession();
      if (RemoteAdmin_Open("ZVAIPO.DLL") != REMOTE_ADMIN_REMOTE) {
        ++wrong[id];
        continue;
      }
      std::vector<char> request(kRemoteAdminBufferSize), reply(kRemoteAdminBufferSize);
      RemoteAdmin_BuildExecRequest(request, ("Echo" + std::to_string(number)).c_str());
      int32_t result = -1;
      if (!RemoteAdmin_Exchange(request.data(), reply.data(), kRemoteAdminBufferSize) ||
          !RemoteAdmin_GetParameter(reply.data(), 0, &result, 4) || result != number)
        ++wrong[id];
    }
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();
  EXPECT_EQ(wrong, (std::vector<int>{0, 0}));
  EXPECT_EQ(host.connections(), 1);
}

}  // namespace
