// ZVAISV loaded as the console loads it (dlopen, RTLD_LOCAL), each case in a
// child process of its own: the front without a backend, and the remote
// path, where ServerGet and ServerFindFirst show their request first.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/logging_hook.h"
#include "common/registry_access.h"
#include "common/remote_admin.h"
#include "common/remote_requests.h"
#include "common/tests/fake_admin_host.h"
#include "platform/registry.h"
#include "providers/interfaces/servers/server_records.h"
#include "providers/interfaces/tests/front_test_support.h"

namespace {

using fronttest::exportOf;
using fronttest::runInChild;

constexpr char kServerArea[] = ZV_ROOT_KEY "\\Providers\\Server";

using RecordCall = int (*)(ServerRecord*);
using EditCall = int (*)(ServerRecord*, ServerRecord*);

void* openServerFront() {
  void* front = dlopen(ZV_APP_DIR "/ZVAISV.so", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(front, nullptr) << dlerror();
  return front;
}

ServerRecord sampleServer() {
  ServerRecord record{};
  strcpy(record.DisplayName, "Main");
  record.Port = -1;
  strcpy(record.Address, "mail.example.com");
  record.Status = 1;
  return record;
}

// Selects a host whose address is the fake host on loopback.
void selectHost(void* front, int port) {
  const std::string key = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\testhost";
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::CurrentUser, key, "Address", "127.0.0.1"));
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  setenv("ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "2000", 1);
  auto setCurrentHost = reinterpret_cast<int (*)(const char*)>(exportOf(front, "SetCurrentHost"));
  ASSERT_EQ(setCurrentHost("testhost"), 1);
}

// A reply with the result as parameter 0 and the record as parameter 1.
std::string execReply(int32_t result, const ServerRecord& record) {
  std::vector<char> reply(kRemoteAdminBufferSize);
  RemoteAdmin_BuildExecRequest(reply.data(), "reply");
  RemoteAdmin_AddParameter(reply.data(), 0, &result, sizeof result);
  RemoteAdmin_AddParameter(reply.data(), 1, &record, sizeof record);
  return reply.data();
}

std::vector<std::string> execRequests(const admin_test::FakeAdminHost& host) {
  std::vector<std::string> requests;
  for (const std::string& request : host.requests())
    if (admin_test::methodOf(request) == "EXEC") requests.push_back(request);
  return requests;
}

TEST(ServerFront, WithoutABackendEveryRecordExportFailsAndTheOthersStillAnswer) {
  auto outcome = runInChild([] {
    fronttest::configureArea(kServerArea, std::nullopt);
    void* front = openServerFront();
    ASSERT_NE(front, nullptr);
    for (const char* name : {"ServerAdd", "ServerRemove", "ServerGet", "ServerFindFirst", "ServerFindNext"}) {
      ServerRecord record = sampleServer(), before = record;
      EXPECT_EQ(reinterpret_cast<RecordCall>(exportOf(front, name))(&record), 0) << name;
      EXPECT_EQ(memcmp(&record, &before, sizeof record), 0) << name;
    }
    ServerRecord match = sampleServer(), values = sampleServer();
    EXPECT_EQ(reinterpret_cast<EditCall>(exportOf(front, "ServerEdit"))(&match, &values), 0);
    EXPECT_EQ(reinterpret_cast<RecordCall>(exportOf(front, "ServerGetStatus"))(&match), 1);
    EXPECT_EQ(reinterpret_cast<int (*)()>(exportOf(front, "ServerGetLastError"))(), 0);
    auto setLogging = reinterpret_cast<int (*)(intptr_t, ZvLoggingCallback, intptr_t, intptr_t)>(
        exportOf(front, "SetLoggingFunction"));
    EXPECT_EQ(setLogging(1, [](intptr_t, intptr_t, intptr_t, int, const char*) {}, 2, 3), 0);
  });
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "Unable to Load Provider DLL\n");
}

TEST(ServerFront, RemoteGetAndFindFirstShowTheirRequestBeforeSendingIt) {
  auto outcome = runInChild([] {
    fronttest::configureArea(kServerArea, std::nullopt);
    void* front = openServerFront();
    ASSERT_NE(front, nullptr);
    ServerRecord fromHost = sampleServer();
    strcpy(fromHost.DisplayName, "FromHost");
    admin_test::FakeAdminHost host([&](const std::string& request, int) {
      if (admin_test::methodOf(request) == "EXEC") return admin_test::HostAction::reply(execReply(1, fromHost));
      return admin_test::FakeAdminHost::standardAnswer(request);
    });
    selectHost(front, host.port());

    ServerRecord record = sampleServer();
    EXPECT_EQ(reinterpret_cast<RecordCall>(exportOf(front, "ServerGet"))(&record), 1);
    EXPECT_STREQ(record.DisplayName, "FromHost");
    record = sampleServer();
    EXPECT_EQ(reinterpret_cast<RecordCall>(exportOf(front, "ServerFindFirst"))(&record), 1);
    record = sampleServer();
    EXPECT_EQ(reinterpret_cast<RecordCall>(exportOf(front, "ServerAdd"))(&record), 1);
    EXPECT_EQ(reinterpret_cast<RecordCall>(exportOf(front, "ServerGetStatus"))(&record), 1);

    std::vector<std::string> requests = execRequests(host);
    ASSERT_EQ(requests.size(), 3u);  // ServerGetStatus is never sent
    const char* functions[] = {"ServerGet", "ServerFindFirst", "ServerAdd"};
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].find(std::string("<FUNCTION>") + functions[i] + "</FUNCTION>"), std::string::npos);
      EXPECT_NE(requests[i].find("<PARAMETER1 SIZE=1064>"), std::string::npos);
      EXPECT_EQ(requests[i].find("<PARAMETER2"), std::string::npos);
    }
    // The requests as the host received them, for the parent to compare.
    printf("\n<<%s>>\n<<%s>>\n<<%s>>\n", requests[0].c_str(), requests[1].c_str(), requests[2].c_str());
  });
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  std::vector<std::string> sent;
  for (size_t at = outcome.output.find("\n<<"); at != std::string::npos; at = outcome.output.find("\n<<", at + 1)) {
    size_t end = outcome.output.find(">>\n", at);
    sent.push_back(outcome.output.substr(at + 3, end - at - 3));
  }
  ASSERT_EQ(sent.size(), 3u);
  std::string shown = outcome.output.substr(0, outcome.output.find("\n<<"));
  // The trace names the call and its size; the payload is never shown.
  EXPECT_NE(shown.find("[EXEC ServerGet PARAMETER1 SIZE=1064]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("sending: EXEC ServerFindFirst PARAMETER1 SIZE=1064\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("ServerAdd"), std::string::npos) << "ServerAdd shows nothing";
  for (const std::string& request : sent) EXPECT_EQ(shown.find(request), std::string::npos) << shown;
}

}  // namespace
