// ZVAOSO.Setting and ZVAOSO.Services: registry values of this machine with
// their DWORD and string typing, the same calls sent to a named host entry
// that a scripted peer answers on loopback, and the suite's services (the
// framework's sample service installed with -install) listed, started and
// stopped.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "automation/outside/tests/outside_support.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "providers/interfaces/system_options/tests/remote_host_support.h"
#include "testsupport/files.h"
#include "testsupport/processes.h"
#include "testsupport/dependencies.h"

namespace outsidetest {
namespace {

using zv::reg::Hive;

constexpr char kKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Setting";

// A text parameter of a request, up to its NUL.
std::string parameterText(const std::string& request, int number) {
  return sotest::ParameterBytes(request, number, 65536).value_or("").c_str();
}

int64_t setting(ScriptHost& host, const std::string& hostName, const std::string& name, const std::string& value) {
  int64_t object = createWith(host, "ZVAOSO.Setting",
                              "{\"Host\":" + jsonText(hostName) + ",\"hKey\":" + jsonText(kKey) +
                                  ",\"ValueName\":" + jsonText(name) + ",\"Value\":" + jsonText(value) + "}");
  EXPECT_EQ(callNumber(host, object, "SetHost"), 1);
  return object;
}

TEST(SettingObject, LocalValuesKeepTheirTypes) {
  zv::reg::deleteKey(Hive::LocalMachine, kKey);
  OutsideInstallation installation;
  ScriptHost& host = installation.host();

  int64_t word = setting(host, "", "Word", "12");
  EXPECT_EQ(callNumber(host, word, "SetRegistryWord"), 1);
  auto stored = zv::reg::getValue(Hive::LocalMachine, kKey, "Word");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, zv::reg::REG_DWORD);
  EXPECT_EQ(stored->asDword(), 12u);
  putAll(host, word, R"({"Value":"stale"})");
  EXPECT_EQ(callNumber(host, word, "GetRegistryword"), 1);
  EXPECT_EQ(getText(host, word, "Value"), "12");

  // All 32 bits set, written either way, read back as a signed number.
  for (const char* text : {"-1", "4294967295"}) {
    putAll(host, word, "{\"Value\":" + jsonText(text) + "}");
    EXPECT_EQ(callNumber(host, word, "SetRegistryWord"), 1) << text;
    EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kKey, "Word"), 0xFFFFFFFFu);
    EXPECT_EQ(callNumber(host, word, "GetRegistryWord"), 1);
    EXPECT_EQ(getText(host, word, "Value"), "-1");
  }
  // A text that is no DWORD writes nothing.
  for (const char* text : {"twelve", "", "12a", "4294967296", "-2147483649"}) {
    putAll(host, word, "{\"Value\":" + jsonText(text) + "}");
    EXPECT_EQ(callNumber(host, word, "SetRegistryWord"), 0) << text;
    EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, kKey, "Word"), 0xFFFFFFFFu) << text;
  }

  int64_t text = setting(host, "", "Text", "h\xC3\xA9llo world");
  EXPECT_EQ(callNumber(host, text, "SetRegistryString"), 1);
  stored = zv::reg::getValue(Hive::LocalMachine, kKey, "Text");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, zv::reg::REG_SZ);
  putAll(host, text, R"({"Value":""})");
  EXPECT_EQ(callNumber(host, text, "GetRegistryString"), 1);
  EXPECT_EQ(getText(host, text, "Value"), "h\xC3\xA9llo world");

  // Missing values are the failure result, with nothing left in Value.
  for (const char* method : {"GetRegistryWord", "GetRegistryString"}) {
    int64_t missing = setting(host, "", "Missing", "stale");
    EXPECT_EQ(callNumber(host, missing, method), 0) << method;
    EXPECT_EQ(getText(host, missing, "Value"), "") << method;
  }
  // A name too long for the front's buffer is not sent.
  int64_t longName = setting(host, "", std::string(1100, 'n'), "1");
  EXPECT_EQ(callNumber(host, longName, "SetRegistryWord"), 0);
  EXPECT_EQ(zv::reg::values(Hive::LocalMachine, kKey).size(), 2u);
  zv::reg::deleteKey(Hive::LocalMachine, kKey);
}

TEST(SettingObject, ANamedHostEntryReachesTheHostOnLoopback) {
  sotest::ScriptedHost peer;
  ASSERT_GT(peer.port(), 0);
  writeHostEntry("peer", peer.port(), "admin:secret");
  OutsideInstallation installation(Environment{{"ZELVANE_REMOTE_ADMIN_TIMEOUT_MS", "5000"}});
  ScriptHost& host = installation.host();

  uint32_t word = 77;
  peer.answer(sotest::Reply({sotest::IntElement(0, 1), sotest::Element(3, &word, sizeof word)}));
  int64_t reader = setting(host, "peer", "Word", "");
  EXPECT_EQ(callNumber(host, reader, "GetRegistryWord"), 1);
  EXPECT_EQ(getText(host, reader, "Value"), "77");
  ASSERT_EQ(peer.calls().size(), 1u);
  EXPECT_EQ(sotest::FunctionOf(peer.calls()[0]), "GetRegistryWord");
  EXPECT_EQ(parameterText(peer.calls()[0], 1), kKey);
  EXPECT_EQ(parameterText(peer.calls()[0], 2), "Word");

  // The host has no such value: nothing is taken for it.
  peer.answer(sotest::Reply({sotest::IntElement(0, 0)}));
  putAll(host, reader, R"({"Value":"stale"})");
  EXPECT_EQ(callNumber(host, reader, "GetRegistryString"), 0);
  EXPECT_EQ(getText(host, reader, "Value"), "");

  peer.answer(sotest::Reply({sotest::IntElement(0, 1)}));
  int64_t writer = setting(host, "peer", "Text", "remote text");
  EXPECT_EQ(callNumber(host, writer, "SetRegistryString"), 1);
  std::string sent = peer.calls().back();
  EXPECT_EQ(sotest::FunctionOf(sent), "SetRegistryString");
  EXPECT_EQ(parameterText(sent, 3), "remote text");
  // A refused write is the failure result, and nothing was written here.
  peer.answer(sotest::Reply({sotest::IntElement(0, 0)}));
  putAll(host, writer, R"({"Value":"5"})");
  EXPECT_EQ(callNumber(host, writer, "SetRegistryWord"), 0);
  EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, kKey, "Text"));
  // A DWORD text that is no number never leaves this machine.
  size_t before = peer.calls().size();
  putAll(host, writer, R"({"Value":"five"})");
  EXPECT_EQ(callNumber(host, writer, "SetRegistryWord"), 0);
  EXPECT_EQ(peer.calls().size(), before);
}

class ServicesObject : public ::testing::Test {
 protected:
  static constexpr char kSample[] = ZV_TEST_BIN_DIR "/svc-sample";
  static constexpr char kService[] = "SvcSample";
  static constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\SvcSample";
  static constexpr char kSuiteEntry[] = "SOFTWARE\\Zelvane\\Zelvane\\Services\\Sample";

  void SetUp() override {
    setenv("ZELVANE_SERVICE_MANAGER", "pidfile", 1);
    unsetenv("ZELVANE_SERVICE_NAME");
    ZV_REQUIRE_BUILT(access(kSample, X_OK) == 0, std::string("the framework's sample service ") + kSample);
    zv::reg::deleteKey(Hive::LocalMachine, kServiceKey);
    auto installed = testsupport::RunProgram({kSample, "-install"}, automationtest::installation() + "/install.out",
                                             15000);
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kSuiteEntry, "ServiceName", kService));
  }
  void TearDown() override {
    zv::service::Status status;
    if (zv::service::query(kService, status) && status.currentState != zv::service::SERVICE_STOPPED)
      zv::service::stop(kService, 10000);
    zv::reg::deleteKey(Hive::LocalMachine, kServiceKey);
    zv::reg::deleteKey(Hive::LocalMachine, kSuiteEntry);
  }

  // The Status GetServiceStatus reports once it is state (or the last one
  // seen when the deadline passes).
  static int64_t waitForStatus(ScriptHost& host, int64_t object, int64_t state) {
    int64_t seen = -1;
    testsupport::WaitFor(
        [&] {
          callNumber(host, object, "GetServiceStatus");
          seen = getNumber(host, object, "Status");
          return seen == state;
        },
        15000);
    return seen;
  }
};

TEST_F(ServicesObject, TheSuitesServicesAreListedStartedAndStopped) {
  OutsideInstallation installation;
  ScriptHost& host = installation.host();
  int64_t services = createWith(host, "ZVAOSO.Services", R"({"Host":""})");
  EXPECT_EQ(callNumber(host, services, "SetHost"), 1);

  const std::string sampleFilter = R"({"ShortName":"svcsample","DisplayName":"","Status":-1})";
  putAll(host, services, sampleFilter);
  ASSERT_EQ(callNumber(host, services, "FindFirstService"), 1);
  EXPECT_EQ(getText(host, services, "ShortName"), kService);
  EXPECT_EQ(getText(host, services, "DisplayName"), "Sample Service");
  EXPECT_EQ(getNumber(host, services, "Status"), 1);
  putAll(host, services, sampleFilter);
  EXPECT_EQ(callNumber(host, services, "FindNextService"), 0);

  EXPECT_EQ(callNumber(host, services, "StartService"), 1);
  EXPECT_EQ(waitForStatus(host, services, 4), 4);
  // A filter on the state: running services only.
  putAll(host, services, R"({"ShortName":"","DisplayName":"","Status":4})");
  ASSERT_EQ(callNumber(host, services, "FindFirstService"), 1);
  EXPECT_EQ(getText(host, services, "ShortName"), kService);

  EXPECT_EQ(callNumber(host, services, "StopService"), 1);
  EXPECT_EQ(waitForStatus(host, services, 1), 1);

  // Only the suite's services are controlled, and a name is required.
  for (const char* name : {"NotOurs", ""}) {
    putAll(host, services, "{\"ShortName\":" + jsonText(name) + "}");
    EXPECT_EQ(callNumber(host, services, "StartService"), 0) << name;
    EXPECT_EQ(callNumber(host, services, "StopService"), 0) << name;
  }
}

}  // namespace
}  // namespace outsidetest
