// zvradms's answers to each request, in this process: what AUTH, LOAD, EXEC,
// SETTING, PING and QUIT are granted, refused and reply, with the real
// ZVAIPO over ZVAIPOTD behind EXEC.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/remote_requests.h"
#include "platform/registry.h"
#include "providers/interfaces/po_records.h"
#include "tools/radms/radms_connection.h"
#include "tools/radms/radms_credentials.h"
#include "tools/radms/radms_fronts.h"
#include "tools/radms/radms_settings.h"
#include "tools/radms/tests/radms_test_home.h"

namespace {

using zv::radms::Answer;
using zv::radms::ConnectionState;

const std::string kSuccess = "<DATA><STATUS>SUCCESS</STATUS></DATA>";
const std::string kFailure = "<DATA><STATUS>FAILURE</STATUS></DATA>";

std::string authRequest(const std::string& credentials) {
  return "<DATA><METHOD>AUTH</METHOD><PROTOCOL>BASIC</PROTOCOL><CREDENTIALS>" + credentials +
         "</CREDENTIALS><REALM></REALM><Library>ZVAIAU.DLL</Library></DATA>";
}
std::string loadRequest(const std::string& library) {
  return "<DATA><METHOD>LOAD</METHOD><LIBRARY>" + library + "</LIBRARY></DATA>";
}

struct Argument {
  const void* bytes;
  int size;
};
std::string request(bool setting, const char* function, const std::vector<Argument>& arguments) {
  std::vector<char> text(kRemoteAdminBufferSize);
  if (setting)
    RemoteAdmin_BuildSettingRequest(text.data(), function);
  else
    RemoteAdmin_BuildExecRequest(text.data(), function);
  int number = 0;
  for (const auto& argument : arguments) RemoteAdmin_AddParameter(text.data(), ++number, argument.bytes, argument.size);
  return text.data();
}

int32_t resultOf(const Answer& answer) {
  int32_t result = -99;
  if (answer.reply) RemoteAdmin_GetParameter(answer.reply->c_str(), 0, &result, 4);
  return result;
}

class RadmsService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { radmstest::configureHost(getenv("ZELVANE_HOME")); }
  Answer ask(const std::string& text) { return zv::radms::answerRequest(state, text); }
  void authenticateAndLoad() {
    ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
    ASSERT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kSuccess);
  }
  ConnectionState state;
};

TEST_F(RadmsService, PingQuitAndUnknownMethods) {
  Answer ping = ask("<DATA><METHOD>PING</METHOD></DATA>");
  EXPECT_EQ(ping.reply, kSuccess);
  EXPECT_FALSE(ping.close);
  Answer quit = ask("<DATA><METHOD>QUIT</METHOD></DATA>");
  EXPECT_FALSE(quit.reply.has_value());
  EXPECT_TRUE(quit.close);
  EXPECT_EQ(ask("<DATA><METHOD>FORMAT</METHOD></DATA>").reply, kFailure);
  EXPECT_EQ(ask("<DATA></DATA>").reply, kFailure);
}

TEST_F(RadmsService, AuthAcceptsOnlyTheCredentialsOfTheDigest) {
  EXPECT_EQ(ask(authRequest("admin:wrong")).reply, kFailure);
  EXPECT_EQ(ask(authRequest("")).reply, kFailure);
  EXPECT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
  EXPECT_TRUE(state.authenticated);
}

TEST_F(RadmsService, ThreeRefusedAuthsEndTheConnection) {
  EXPECT_FALSE(ask(authRequest("a")).close);
  EXPECT_FALSE(ask(authRequest("b")).close);
  Answer third = ask(authRequest("c"));
  EXPECT_EQ(third.reply, kFailure);
  EXPECT_TRUE(third.close);
}

TEST(RadmsCredentials, DigestsAreComparedWhole) {
  std::string digest = zv::radms::credentialsDigest("admin:secret");
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_EQ(zv::radms::credentialsDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_TRUE(zv::radms::credentialsMatch("admin:secret", digest));
  for (char& c : digest) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(zv::radms::credentialsMatch("admin:secret", digest));
  EXPECT_FALSE(zv::radms::credentialsMatch("admin:secret", digest.substr(0, 63)));
  EXPECT_FALSE(zv::radms::credentialsMatch("admin:secret", ""));
  EXPECT_FALSE(zv::radms::credentialsMatch("admin:secreT", digest));
}

TEST_F(RadmsService, WithoutADigestEveryAuthIsRefused) {
  using zv::reg::Hive;
  auto stored = zv::reg::getString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest");
  ASSERT_TRUE(stored);
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest");
  EXPECT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kFailure);
  zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest", *stored);
}

TEST_F(RadmsService, LoadTakesOnlyTheSuitesFrontsAfterAuth) {
  EXPECT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kFailure);  // no AUTH yet
  ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);
  for (const char* refused : {"ZVAIPOTD.DLL", "libc.so.6", "../ZVAIPO.DLL", "bin/ZVAIPO.DLL", "C:\\x\\ZVAIPO.DLL",
                              "ZVAIPO.so", "", "zvradms"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(ask(loadRequest(refused)).reply, kFailure);
  }
  EXPECT_EQ(ask(loadRequest("zvaipo")).reply, kSuccess);
  EXPECT_EQ(ask(loadRequest("ZVAIPO.DLL")).reply, kSuccess);
}

TEST(RadmsFronts, OnlyRecordStyleExportsAreRun) {
  struct Case {
    const char* name;
    int arity;
  };
  const std::vector<Case> cases = {
      {"PostofficeGet", 1},        {"MailboxAdd", 1},          {"GroupMemberFindNext", 1},
      {"MailboxEdit", 2},          {"MailboxGetByPosition", 2}, {"PostofficeSetPosition", 1},
      {"MailboxGetLength", 1},     {"GetSystemOption", 1},      {"SetSystemOption", 1},
      {"SetLoggingFunction", 0},   {"SetCurrentHost", 0},       {"GroupMemberGetLastError", 0},
      {"GetOption", 0},            {"EncryptString", 0},        {"Directory_GetEntry", 0},
      {"Get", 0},                  {"", 0},                     {"Mailbox Add", 0},
      {"ZVServiceStart", 1},       {"ZVServiceStop", 1},        {"ZVServiceGetStatus", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zv::radms::recordExportArity(c.name), c.arity);
  }
}

TEST_F(RadmsService, ExecRunsTheLoadedFrontsExportAndReturnsTheArguments) {
  PostofficeRecord postoffice{};
  strcpy(postoffice.Name, "Remote");
  postoffice.Status = 1;
  EXPECT_EQ(ask(request(false, "PostofficeAdd", {{&postoffice, 260}})).reply, kFailure);  // nothing loaded
  authenticateAndLoad();
  Answer added = ask(request(false, "PostofficeAdd", {{&postoffice, 260}}));
  EXPECT_EQ(resultOf(added), 1);

  PostofficeRecord query{};
  strcpy(query.Name, "REMOTE");
  query.Status = -5;
  Answer found = ask(request(false, "PostofficeGet", {{&query, 260}}));
  EXPECT_EQ(resultOf(found), 1);
  PostofficeRecord back{};
  ASSERT_EQ(RemoteAdmin_GetParameter(found.reply->c_str(), 1, &back, 260), 1);
  EXPECT_STREQ(back.Name, "Remote");
  EXPECT_EQ(back.Status, 1);
}

TEST_F(RadmsService, ExecRefusesWhatIsNotARecordCallOfTheFront) {
  authenticateAndLoad();
  PostofficeRecord record{};
  int32_t four[5] = {};
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"callback export", request(false, "SetLoggingFunction", {{four, 4}, {four, 4}, {four, 4}, {four, 4}})},
      {"host selection", request(false, "SetCurrentHost", {{"x\0", 3}})},
      {"not exported", request(false, "AddressMapAdd", {{&record, 260}})},
      {"a libc function", request(false, "abort", {})},
      {"wrong argument count", request(false, "PostofficeGet", {{&record, 260}, {&record, 260}})},
      {"no arguments", request(false, "PostofficeGet", {})},
      {"too many arguments",
       request(false, "MailboxEdit", {{four, 4}, {four, 4}, {four, 4}, {four, 4}, {four, 4}})},
      {"undecodable parameter",
       "<DATA><METHOD>EXEC</METHOD><FUNCTION>PostofficeGet</FUNCTION><PARAMETERS><PARAMETER1 SIZE=260>@@@@"
       "</PARAMETER1></PARAMETERS></DATA>"},
      {"oversized parameter",
       "<DATA><METHOD>EXEC</METHOD><FUNCTION>PostofficeGet</FUNCTION><PARAMETERS><PARAMETER1 SIZE=99999999>AAAA"
       "</PARAMETER1></PARAMETERS></DATA>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ask(c.text).reply, kFailure);
  }
}

TEST_F(RadmsService, AShortRecordIsPaddedSoTheExportStaysInBounds) {
  authenticateAndLoad();
  // Four bytes where a 720-byte record belongs: the export still reads 720.
  Answer answer = ask(request(false, "MailboxGet", {{"abc", 4}}));
  ASSERT_TRUE(answer.reply);
  EXPECT_NE(answer.reply->find("<PARAMETER1 SIZE=4>"), std::string::npos);
}

// A text as the clients send it: its characters, its terminator and one more
// zero byte.
struct Text {
  explicit Text(const char* text) : bytes(std::string(text) + std::string(2, '\0')) {}
  operator Argument() const { return {bytes.data(), static_cast<int>(bytes.size())}; }
  std::string bytes;
};

TEST_F(RadmsService, SettingReadsAndWritesTheHostsRegistry) {
  const Text key("SOFTWARE\\Zelvane\\Zelvane\\Agents\\Test");
  const char* keyPath = "SOFTWARE\\Zelvane\\Zelvane\\Agents\\Test";
  uint32_t word = 4711;
  EXPECT_EQ(ask(request(true, "SetRegistryWord", {key, Text("Count"), {&word, 4}})).reply,
            kFailure);  // no AUTH yet
  ASSERT_EQ(ask(authRequest(radmstest::kCredentials)).reply, kSuccess);

  EXPECT_EQ(resultOf(ask(request(true, "SetRegistryWord", {key, Text("Count"), {&word, 4}}))), 1);
  EXPECT_EQ(zv::reg::getDword(zv::reg::Hive::LocalMachine, keyPath, "Count"), 4711u);
  uint32_t zero = 0;
  Answer read = ask(request(true, "GetRegistryWord", {key, Text("Count"), {&zero, 4}}));
  EXPECT_EQ(resultOf(read), 1);
  uint32_t back = 0;
  ASSERT_EQ(RemoteAdmin_GetParameter(read.reply->c_str(), 3, &back, 4), 1);
  EXPECT_EQ(back, 4711u);
  EXPECT_EQ(resultOf(ask(request(true, "GetRegistryWord", {key, Text("None"), {&zero, 4}}))), 0);

  EXPECT_EQ(resultOf(ask(request(true, "SetRegistryString", {key, Text("Name"), Text("host-a")}))),
            1);
  std::vector<char> buffer(4096, 0);
  Answer text = ask(request(true, "GetRegistryString", {key, Text("Name"), {buffer.data(), 4096}}));
  EXPECT_EQ(resultOf(text), 1);
  ASSERT_EQ(RemoteAdmin_GetParameter(text.reply->c_str(), 3, buffer.data(), 4096), 1);
  EXPECT_STREQ(buffer.data(), "host-a");

  for (const char* bad : {"SOFTWARE\\..\\x", "", "SOFTWARE\\\\x", "SOFTWARE\\a\x01"}) {
    SCOPED_TRACE(bad);
    std::string path(bad);
    path.append(2, '\0');
    EXPECT_EQ(resultOf(ask(request(true, "SetRegistryWord",
                                   {{path.data(), static_cast<int>(path.size())}, Text("Count"), {&word, 4}}))),
              0);
  }
  EXPECT_EQ(ask(request(true, "DeleteRegistryKey", {key})).reply, kFailure);
  EXPECT_EQ(ask(request(true, "GetRegistryWord", {key, Text("Count"), {&zero, 2}})).reply,
            kFailure);
}

}  // namespace

namespace {

TEST(RadmsSettings, LoopbackAnd8081UnlessConfiguredOrOverridden) {
  using zv::reg::Hive;
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Port");
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Bind Address");
  zv::radms::Settings settings;
  std::string error;
  ASSERT_TRUE(zv::radms::loadSettings({}, settings, error));
  EXPECT_EQ(settings.bindAddress, "127.0.0.1");
  EXPECT_EQ(settings.port, 8081);

  zv::reg::setDword(Hive::LocalMachine, zv::radms::kAgentKey, "Port", 9090);
  zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Bind Address", "0.0.0.0");
  settings = {};
  ASSERT_TRUE(zv::radms::loadSettings({}, settings, error));
  EXPECT_EQ(settings.bindAddress, "0.0.0.0");
  EXPECT_EQ(settings.port, 9090);

  settings = {};
  ASSERT_TRUE(zv::radms::loadSettings({"--port", "0", "--bind", "127.0.0.2", "--idle-timeout-ms", "500"}, settings,
                                      error));
  EXPECT_EQ(settings.port, 0);
  EXPECT_EQ(settings.bindAddress, "127.0.0.2");
  EXPECT_EQ(settings.idleTimeoutMs, 500);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--port", "70000"}, {"--port", "x"}, {"--verbose"},
                                       {"--idle-timeout-ms", "0"}}) {
    settings = {};
    EXPECT_FALSE(zv::radms::loadSettings(bad, settings, error)) << bad[0];
  }
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Port");
  zv::reg::deleteValue(Hive::LocalMachine, zv::radms::kAgentKey, "Bind Address");
}

}  // namespace
