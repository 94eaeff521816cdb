// The registry exports: the local reads and writes, the SETTING requests
// they send to a selected host, and the host they leave selected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/remote_admin.h"
#include "platform/registry.h"
#include "providers/interfaces/system_options/option_calls.h"
#include "providers/interfaces/system_options/remote_registry.h"
#include "providers/interfaces/system_options/tests/remote_host_support.h"
#include "providers/interfaces/system_options/tests/system_front_support.h"

namespace {

using namespace sotest;
using zv::reg::Hive;
namespace so = zv::sysopt;

constexpr char kKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Remote Registry";

std::string settingRequest(const char* function, const std::vector<std::string>& elements) {
  std::string text = std::string("<DATA><METHOD>SETTING</METHOD><FUNCTION>") + function +
                     "</FUNCTION><PARAMETERS>";
  for (const auto& element : elements) text += element;
  return text + "</PARAMETERS></DATA>";
}

class RemoteRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::reg::deleteKey(Hive::LocalMachine, kKey);
    SelectHost("remote1", host.port());
    RemoteAdmin_SetCurrentHost("");
  }
  void TearDown() override {
    SelectThisMachine();
    zv::reg::deleteKey(Hive::LocalMachine, kKey);
  }
  ScriptedHost host;
};

TEST_F(RemoteRegistry, LocalWordsAndStrings) {
  zv::reg::setDword(Hive::LocalMachine, kKey, "Word", 77);
  zv::reg::setString(Hive::LocalMachine, kKey, "Text", "hello");
  zv::reg::setString(Hive::LocalMachine, kKey, "Empty", "");

  uint32_t value = 5;
  EXPECT_EQ(so::GetRemoteRegistryWord("", kKey, "Word", &value), 1);
  EXPECT_EQ(value, 77u);
  value = 5;
  EXPECT_EQ(so::GetRemoteRegistryWord("", kKey, "Missing", &value), 0);
  EXPECT_EQ(so::GetRemoteRegistryWord("", "", "Word", &value), 0);
  EXPECT_EQ(value, 5u);

  char out[1024] = "stale";
  EXPECT_EQ(so::GetRemoteRegistryString("", kKey, "Text", out), 1);
  EXPECT_STREQ(out, "hello");
  for (const char* name : {"Empty", "Missing"}) {
    strcpy(out, "stale");
    EXPECT_EQ(so::GetRemoteRegistryString("", kKey, name, out), 0) << name;
    EXPECT_STREQ(out, "") << name;
  }

  // The writers create the key and answer 1 even when nothing could be written.
  value = 9;
  std::string newKey = std::string(kKey) + "\\New";
  EXPECT_EQ(so::SetRemoteRegistryWord("", newKey.c_str(), "Word", &value), 1);
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, newKey, "Word"), 9u);
  EXPECT_EQ(so::SetRemoteRegistryWord("", "", "Word", &value), 1);
  EXPECT_EQ(so::SetRemoteRegistryString("", newKey.c_str(), "Text", "written"), 1);
  auto written = zv::reg::getValue(Hive::LocalMachine, newKey, "Text");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(written->type, zv::reg::REG_SZ);
  EXPECT_EQ(written->asString(), "written");
  EXPECT_EQ(so::SetRemoteRegistryString("", "", "Text", "x"), 1);
  EXPECT_TRUE(host.host().requests().empty());
}

TEST_F(RemoteRegistry, GetRegistryWordSendsTheSettingRequestAndTakesParameter3) {
  int32_t answer = 0x12345678;
  host.answer(Reply({IntElement(0, 1), IntElement(3, answer)}));
  uint32_t value = 1;
  EXPECT_EQ(so::GetRemoteRegistryWord("remote1", "SOFTWARE\\X", "Port", &value), 1);
  EXPECT_EQ(value, 0x12345678u);

  // No library is loaded on the host for a registry function.
  EXPECT_EQ(host.methods(), (std::vector<std::string>{"AUTH", "SETTING"}));
  ASSERT_EQ(host.calls().size(), 1u);
  EXPECT_EQ(host.calls()[0], settingRequest("GetRegistryWord", {TextElement(1, "SOFTWARE\\X"),
                                                                TextElement(2, "Port"),
                                                                "<PARAMETER3 SIZE=4>AQAAAAEB</PARAMETER3>"}));
}

TEST_F(RemoteRegistry, OtherSettingRequests) {
  host.answer(Reply({IntElement(0, 1), IntElement(3, 99), TextElement(3, "ignored")}));
  uint32_t value = 7;
  EXPECT_EQ(so::SetRemoteRegistryWord("remote1", "SOFTWARE\\X", "Port", &value), 1);
  EXPECT_EQ(value, 7u);  // nothing copied back
  EXPECT_EQ(so::SetRemoteRegistryString("remote1", "SOFTWARE\\X", "Name", "value"), 1);

  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], settingRequest("SetRegistryWord",
                                     {TextElement(1, "SOFTWARE\\X"), TextElement(2, "Port"), IntElement(3, 7)}));
  EXPECT_EQ(calls[1], settingRequest("SetRegistryString", {TextElement(1, "SOFTWARE\\X"), TextElement(2, "Name"),
                                                           TextElement(3, "value")}));
}

TEST_F(RemoteRegistry, GetRegistryStringSendsAZeroedBufferAndCutsTheAnswer) {
  struct Case {
    const char* what;
    std::string reply;  // "" closes the connection
    int result;
    std::string out;
  } cases[] = {
      {"short text", Reply({IntElement(0, 1), TextElement(3, "remote text")}), 1, "remote text"},
      {"long text", Reply({IntElement(0, 1), TextElement(3, std::string(2000, 't'))}), 1, std::string(1023, 't')},
      {"no parameter 3", Reply({IntElement(0, 0)}), 0, ""},
      {"failed exchange", "", 0, "stale"},
  };
  for (const auto& c : cases) {
    if (c.reply.empty())
      host.closeOnCall();
    else
      host.answer(c.reply);
    char out[1024] = "stale";
    EXPECT_EQ(so::GetRemoteRegistryString("remote1", "SOFTWARE\\X", "Name", out), c.result) << c.what;
    EXPECT_EQ(std::string(out), c.out) << c.what;
  }
  std::string zeros(4096, '\0');
  EXPECT_EQ(host.calls()[0], settingRequest("GetRegistryString", {TextElement(1, "SOFTWARE\\X"),
                                                                  TextElement(2, "Name"),
                                                                  Element(3, zeros.data(), zeros.size())}));
}

TEST_F(RemoteRegistry, TheNamedHostStaysSelectedForTheOptionExports) {
  ConfigureSystemArea("Fake", "fakesobackend.DLL");
  LoadedFront loaded;
  BackendCalls();
  host.answer(Reply({IntElement(0, 1)}));
  uint32_t value = 0;
  EXPECT_EQ(so::GetRemoteRegistryWord("remote1", "SOFTWARE\\X", "Port", &value), 1);

  char query[1024] = "AUTH", name[1024] = "A", out[1024] = "";
  EXPECT_EQ(so::GetOption(loaded.front, 0, query, name, out), 1);
  EXPECT_TRUE(BackendCalls().empty());
  ASSERT_EQ(host.calls().size(), 2u);
  EXPECT_EQ(FunctionOf(host.calls()[1]), "GetSystemOption");

  // An empty host selects this machine again, for every later call.
  zv::reg::setString(Hive::LocalMachine, kKey, "Text", "local");
  EXPECT_EQ(so::GetRemoteRegistryString("", kKey, "Text", out), 1);
  EXPECT_STREQ(out, "local");
  EXPECT_EQ(so::GetOption(loaded.front, 0, query, name, out), 1);
  EXPECT_EQ(BackendCalls().size(), 1u);
  EXPECT_EQ(host.calls().size(), 2u);
}

TEST_F(RemoteRegistry, UnreachableHostSendsNothing) {
  uint32_t value = 3;
  char out[1024] = "stale";
  EXPECT_EQ(so::GetRemoteRegistryWord("no-such-entry", kKey, "Word", &value), 0);
  EXPECT_EQ(so::SetRemoteRegistryWord("no-such-entry", kKey, "Word", &value), 0);
  EXPECT_EQ(so::GetRemoteRegistryString("no-such-entry", kKey, "Text", out), 0);
  EXPECT_EQ(so::SetRemoteRegistryString("no-such-entry", kKey, "Text", "x"), 0);
  EXPECT_EQ(value, 3u);
  EXPECT_STREQ(out, "stale");
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kKey));
  EXPECT_TRUE(host.host().requests().empty());
}

}  // namespace
