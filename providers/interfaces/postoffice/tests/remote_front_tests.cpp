// ZVAIPO with a remote host selected, against the scripted host on loopback:
// the exact EXEC requests, what the reply does to the caller's buffers, the
// session traffic between calls, and the SETTING form the registry exports
// use. Each case runs in a child with an installation of its own.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/logging_hook.h"
#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/remote_call.h"
#include "providers/interfaces/tests/front_test_support.h"
#include "testsupport/ports.h"

namespace fronttest {
namespace {

using admin_test::FakeAdminHost;
using admin_test::HostAction;
using zv::reg::Hive;

constexpr const char* kHostsKey = "Software\\Zelvane\\Zelvane\\Administration\\Hosts";
constexpr const char* kPing = "<DATA><METHOD>PING</METHOD></DATA>";
const std::string kAuth =
    "<DATA><METHOD>AUTH</METHOD><PROTOCOL>BASIC</PROTOCOL><CREDENTIALS>admin:secret</CREDENTIALS>"
    "<REALM></REALM><Library>ZVAIAU.DLL</Library></DATA>";
const std::string kLoadPostoffice = "<DATA><METHOD>LOAD</METHOD><LIBRARY>ZVAIPO.DLL</LIBRARY></DATA>";

std::string payloadOf(const void* bytes, size_t size) {
  std::vector<char> text(kRemoteAdminBufferSize);
  RemoteAdmin_Serialize(bytes, static_cast<int>(size), text.data(), kRemoteAdminBufferSize);
  return text.data();
}

std::string element(int number, const void* bytes, size_t size) {
  std::string n = std::to_string(number);
  return "<PARAMETER" + n + " SIZE=" + std::to_string(size) + ">" + payloadOf(bytes, size) + "</PARAMETER" + n + ">";
}

std::string resultElement(int32_t result) { return element(0, &result, sizeof result); }

std::string execRequest(const std::string& name, const std::string& parameters) {
  return "<DATA><METHOD>EXEC</METHOD><FUNCTION>" + name + "</FUNCTION><PARAMETERS>" + parameters +
         "</PARAMETERS></DATA>";
}

// A host that answers every EXEC with the same reply.
FakeAdminHost::Script answeringExec(std::string reply) {
  return [reply](const std::string& request, int) {
    if (admin_test::methodOf(request) == "EXEC") return HostAction::reply(reply);
    return FakeAdminHost::standardAnswer(request);
  };
}

void addHost(const std::string& name, int port) {
  std::string key = std::string(kHostsKey) + "\\" + name;
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", "admin:secret"));
  ASSERT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Authentication Protocol", "BASIC"));
}

// ZVAIPO over the fake backend, with `host` selected.
void* frontWithHost(const char* host) {
  setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
  configureArea(kPostofficeAreaKey, "Fake", kFakeBackendDll);
  void* front = openPostofficeFront();
  auto select = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
  EXPECT_EQ(select(host), 1);
  return front;
}

template <class... Args>
int call(void* front, const char* name, Args*... args) {
  return reinterpret_cast<int (*)(Args*...)>(exportOf(front, name))(args...);
}

PostofficeRecord postoffice(const char* name, int32_t status) {
  PostofficeRecord record{};
  strcpy(record.Name, name);
  record.Status = status;
  strcpy(record.Account, "acct");
  return record;
}

void expectChildPassed(const ChildOutcome& outcome) { EXPECT_EQ(outcome.exitCode, 0) << outcome.output; }

TEST(RemoteFront, PostofficeGetSendsItsRecordAndTakesTheHostsBytesEvenWithResultZero) {
  expectChildPassed(runInChild([] {
    PostofficeRecord onHost = postoffice("Host copy", 9);
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(0) + element(1, &onHost, sizeof onHost) + "</DATA>"));
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    PostofficeRecord record = postoffice("Sales", 1);
    const PostofficeRecord sent = record;
    EXPECT_EQ(call(front, "PostofficeGet", &record), 0);
    EXPECT_EQ(memcmp(&record, &onHost, sizeof record), 0);
    EXPECT_EQ(host.requests(),
              (std::vector<std::string>{kAuth, kLoadPostoffice,
                                        execRequest("PostofficeGet", element(1, &sent, 260))}));
    EXPECT_TRUE(backendCalls().empty());
  }));
}

std::vector<std::string> g_logged;
void keepLogLine(intptr_t, intptr_t, intptr_t, int level, const char* text) {
  g_logged.push_back(std::to_string(level) + " " + text);
}

// The remote client's trace goes to the logging callback the front was
// handed, never to the process's output.
TEST(RemoteFront, TheRemoteTraceGoesToTheLoggingCallbackOnly) {
  const ChildOutcome outcome = runInChild([] {
    PostofficeRecord onHost = postoffice("Host copy", 9);
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(1) + element(1, &onHost, sizeof onHost) + "</DATA>"));
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    PostofficeRecord record = postoffice("Sales", 1);
    EXPECT_EQ(call(front, "PostofficeGet", &record), 1);
    EXPECT_TRUE(g_logged.empty());
    auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
        exportOf(front, "SetLoggingFunction"));
    ASSERT_NE(setLogging, nullptr);
    setLogging(1, keepLogLine, 2, 3);
    record = postoffice("Sales", 1);
    EXPECT_EQ(call(front, "PostofficeGet", &record), 1);
    ASSERT_FALSE(g_logged.empty());
    EXPECT_EQ(g_logged.front(), "9 compressing...\n");
    for (const std::string& line : g_logged) EXPECT_EQ(line.rfind("9 ", 0), 0u) << line;
  });
  expectChildPassed(outcome);
  EXPECT_EQ(outcome.output, "");
}

TEST(RemoteFront, MailboxEditSendsTwoRecordsAndLeavesBothAlone) {
  expectChildPassed(runInChild([] {
    MailboxRecord other{};
    strcpy(other.Mailbox, "changed");
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(1) + element(1, &other, 720) + element(2, &other, 720) +
                                     "</DATA>"));
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    MailboxRecord match{}, values{};
    strcpy(match.Postoffice, "Sales");
    strcpy(match.Mailbox, "anna");
    values = match;
    values.SizeLimit = 2048;
    const MailboxRecord matchBefore = match, valuesBefore = values;
    EXPECT_EQ(call(front, "MailboxEdit", &match, &values), 1);
    EXPECT_EQ(memcmp(&match, &matchBefore, 720), 0);
    EXPECT_EQ(memcmp(&values, &valuesBefore, 720), 0);
    EXPECT_EQ(host.requests().back(),
              execRequest("MailboxEdit", element(1, &matchBefore, 720) + element(2, &valuesBefore, 720)));
  }));
}

TEST(RemoteFront, OnlyWholeParametersOfTheReplyReachTheCaller) {
  PostofficeRecord onHost = postoffice("Host copy", 9);
  std::string returned = element(1, &onHost, sizeof onHost);
  struct Case {
    const char* name;
    HostAction answer;
    int expectedResult;
    bool recordReplaced;
  };
  const std::vector<Case> cases = {
      {"result and record", HostAction::reply("<DATA>" + resultElement(1) + returned + "</DATA>"), 1, true},
      {"no element at all", HostAction::reply("<DATA><STATUS>SUCCESS</STATUS></DATA>"), 0, false},
      {"record without its closing tag",
       HostAction::reply("<DATA>" + resultElement(1) + returned.substr(0, returned.size() - 3) + "</DATA>"), 1,
       false},
      {"record longer than the caller's",
       HostAction::reply("<DATA>" + resultElement(1) + element(1, std::string(300, 'x').data(), 300) + "</DATA>"), 1,
       false},
      {"reply cut by a closed connection",
       HostAction::replyThenClose("<DATA>" + resultElement(1) + returned.substr(0, 20)), 1, false},
      {"reply cut by the time-out", HostAction::reply("<DATA>" + resultElement(1) + returned.substr(0, 20)), 1,
       false},
      {"no reply", HostAction::close(), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectChildPassed(runInChild([&] {
      FakeAdminHost host([&](const std::string& request, int) {
        if (admin_test::methodOf(request) == "EXEC") return c.answer;
        return FakeAdminHost::standardAnswer(request);
      });
      addHost("mail", host.port());
      void* front = frontWithHost("mail");
      PostofficeRecord record = postoffice("Sales", 1);
      const PostofficeRecord before = record;
      EXPECT_EQ(call(front, "PostofficeFindFirst", &record), c.expectedResult);
      EXPECT_EQ(memcmp(&record, c.recordReplaced ? &onHost : &before, sizeof record), 0);
    }));
  }
}

TEST(RemoteFront, TheSecondCallSendsOnlyPingBeforeItsRequest) {
  expectChildPassed(runInChild([] {
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(42) + "</DATA>"));
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    PostofficeRecord record = postoffice("Sales", 1);
    int32_t position = 3;
    EXPECT_EQ(call(front, "PostofficeGetLength", &record), 42);
    EXPECT_EQ(call(front, "PostofficeSetPosition", &position), 42);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(host.requests(),
              (std::vector<std::string>{kAuth, kLoadPostoffice,
                                        execRequest("PostofficeGetLength", element(1, &record, 260)), kPing,
                                        execRequest("PostofficeSetPosition", element(1, &position, 4))}));
    EXPECT_EQ(host.connections(), 1);
  }));
}

TEST(RemoteFront, GetByPositionCopiesBackTheRecordButNotThePosition) {
  expectChildPassed(runInChild([] {
    MailboxRecord onHost{};
    strcpy(onHost.Mailbox, "third");
    int32_t hostPosition = 99;
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(1) + element(1, &onHost, 720) +
                                     element(2, &hostPosition, 4) + "</DATA>"));
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    MailboxRecord record{};
    int32_t position = 3;
    EXPECT_EQ(call(front, "MailboxGetByPosition", &record, &position), 1);
    EXPECT_STREQ(record.Mailbox, "third");
    EXPECT_EQ(position, 3);
  }));
}

TEST(RemoteFront, AnUnusableHostGetsNoRequestAndTheCallReturnsZero) {
  expectChildPassed(runInChild([] {
    FakeAdminHost host([](const std::string& request, int) {
      if (admin_test::methodOf(request) == "AUTH") return HostAction::reply(admin_test::kFailureReply);
      return FakeAdminHost::standardAnswer(request);
    });
    addHost("refusing", host.port());
    addHost("down", testsupport::FreePort());  // nobody listens
    void* front = frontWithHost("refusing");
    PostofficeRecord record = postoffice("Sales", 1);
    const PostofficeRecord before = record;
    EXPECT_EQ(call(front, "PostofficeGet", &record), 0);
    call(front, "SetCurrentHost", "down");
    EXPECT_EQ(call(front, "PostofficeAdd", &record), 0);
    EXPECT_EQ(memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(host.requests(), std::vector<std::string>{kAuth});
    EXPECT_TRUE(backendCalls().empty());
  }));
}

TEST(RemoteFront, TheHostNamed127001IsThisMachine) {
  expectChildPassed(runInChild([] {
    FakeAdminHost host;
    addHost("127.0.0.1", host.port());
    void* front = frontWithHost("127.0.0.1");
    PostofficeRecord record = postoffice("Sales", 1);
    EXPECT_EQ(call(front, "PostofficeAdd", &record), 1);
    ASSERT_EQ(backendCalls().size(), 1u);
    EXPECT_EQ(backendCalls()[0].exportName, "PostofficeAdd");
    EXPECT_EQ(host.connections(), 0);
  }));
}

TEST(RemoteFront, UnloadingDropsTheConnectionWithoutQuit) {
  expectChildPassed(runInChild([] {
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(1) + "</DATA>"));
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    PostofficeRecord record = postoffice("Sales", 1);
    EXPECT_EQ(call(front, "PostofficeRemove", &record), 1);
    dlclose(front);
    ASSERT_TRUE(host.waitForReceived(4));
    auto received = host.received();
    EXPECT_EQ(received.back().text, "<closed>");
    EXPECT_EQ(host.requests().size(), 3u);  // AUTH, LOAD, EXEC: no QUIT
  }));
}

TEST(RemoteFront, TwoThreadsCallingOneFrontEachGetTheirOwnReply) {
  expectChildPassed(runInChild([] {
    // The host answers each PostofficeGet with the record's Status as result.
    FakeAdminHost host([](const std::string& request, int) {
      if (admin_test::methodOf(request) != "EXEC") return FakeAdminHost::standardAnswer(request);
      PostofficeRecord record{};
      RemoteAdmin_GetParameter(request.c_str(), 1, &record, sizeof record);
      return HostAction::reply("<DATA>" + resultElement(record.Status) + "</DATA>");
    });
    addHost("mail", host.port());
    void* front = frontWithHost("mail");
    int wrong[2] = {0, 0};
    auto worker = [&](int id) {
      for (int i = 0; i < 20; ++i) {
        PostofficeRecord record = postoffice("Sales", id * 1000 + i);
        if (call(front, "PostofficeGet", &record) != id * 1000 + i) ++wrong[id];
      }
    };
    std::thread first(worker, 0), second(worker, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong[0] + wrong[1], 0);
    EXPECT_EQ(host.connections(), 1);
  }));
}

// The registry functions' form, as the system options front sends it: a
// SETTING request decided with an empty library name, texts with their
// terminator and one more zero byte, a 4-byte value copied back.
TEST(RemoteCallApi, SettingRequestsCarryTextsAndAValue) {
  expectChildPassed(runInChild([] {
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
    uint32_t onHost = 8081;
    FakeAdminHost host([&](const std::string& request, int) {
      if (admin_test::methodOf(request) == "SETTING")
        return HostAction::reply("<DATA>" + resultElement(1) + element(3, &onHost, 4) + "</DATA>");
      return FakeAdminHost::standardAnswer(request);
    });
    addHost("mail", host.port());
    RemoteAdmin_SetCurrentHost("mail");
    uint32_t value = 0;
    zv::front::SentText key("SOFTWARE\\Zelvane\\Zelvane\\Agents\\Remote Admin");
    zv::front::SentText name("Port");
    std::array arguments{key.argument(), name.argument(), zv::front::sentAndCopiedBack(&value)};
    zv::front::RouteDecision decision("");
    ASSERT_EQ(decision.route(), REMOTE_ADMIN_REMOTE);
    EXPECT_EQ(zv::front::callRemote("GetRegistryWord", arguments, zv::front::RemoteMethod::Setting), 1);
    EXPECT_EQ(value, 8081u);
    const char keyBytes[] = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Remote Admin\0";
    uint32_t zero = 0;
    EXPECT_EQ(host.requests(),
              (std::vector<std::string>{
                  kAuth, "<DATA><METHOD>SETTING</METHOD><FUNCTION>GetRegistryWord</FUNCTION><PARAMETERS>" +
                             element(1, keyBytes, sizeof keyBytes) + element(2, "Port\0", 6) + element(3, &zero, 4) +
                             "</PARAMETERS></DATA>"}));
  }));
}

TEST(RemoteCallApi, ArgumentsOfAnySizeTravelAndComeBack) {
  expectChildPassed(runInChild([] {
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
    std::vector<unsigned char> onHost(4096, 0);
    memcpy(onHost.data(), "value on the host", 17);
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(1) + element(1, onHost.data(), 4096) + "</DATA>"));
    addHost("mail", host.port());
    RemoteAdmin_SetCurrentHost("mail");
    std::vector<unsigned char> buffer(4096, 0);
    std::array arguments{zv::front::sentAndCopiedBackBytes(buffer.data(), buffer.size())};
    zv::front::RouteDecision decision("ZVAISO.DLL");
    ASSERT_EQ(decision.route(), REMOTE_ADMIN_REMOTE);
    EXPECT_EQ(zv::front::callRemote("GetRegistryString", arguments), 1);
    EXPECT_EQ(buffer, onHost);
    EXPECT_NE(host.requests().back().find("<PARAMETER1 SIZE=4096>"), std::string::npos);
  }));
}

}  // namespace
}  // namespace fronttest

namespace fronttest {
namespace {

TEST(RemoteCallApi, ARequestTooLargeForItsBufferFailsWithoutBeingSent) {
  expectChildPassed(runInChild([] {
    setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
    FakeAdminHost host(answeringExec("<DATA>" + resultElement(1) + "</DATA>"));
    addHost("mail", host.port());
    RemoteAdmin_SetCurrentHost("mail");
    // Bytes without repeats compress to about twice their size.
    std::vector<unsigned char> noise(16000);
    unsigned state = 1;
    for (auto& b : noise) b = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
    const std::vector<unsigned char> before = noise;
    std::array arguments{zv::front::sentAndCopiedBackBytes(noise.data(), noise.size())};
    zv::front::RouteDecision decision("ZVAILS.DLL");
    ASSERT_EQ(decision.route(), REMOTE_ADMIN_REMOTE);
    EXPECT_EQ(zv::front::callRemote("AnnotationAdd", arguments), 0);
    EXPECT_EQ(noise, before);
    for (const auto& request : host.requests()) EXPECT_EQ(admin_test::methodOf(request).find("EXEC"), std::string::npos);
  }));
}

}  // namespace
}  // namespace fronttest
