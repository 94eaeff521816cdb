// modRegistry: its rows as a table of cases (local hosts in any spelling,
// the value types, missing values), the remote road through ZVAOSO.Setting
// to a scripted host on loopback, and a settings object that cannot be
// created.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "admin/console/mod_registry.h"
#include "admin/console/tests/console_test_home.h"
#include "common/remote_admin.h"
#include "platform/automation/automation_error.h"
#include "platform/registry.h"
#include "providers/interfaces/system_options/tests/remote_host_support.h"

namespace consoletest {
namespace {

using zv::console::MessageIcon;
using zv::console::ModRegistry;
using zv::reg::Hive;
using zv::reg::Value;

constexpr char kKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Console Registry";

class ModRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useInstallation();
    zv::reg::deleteKey(Hive::LocalMachine, kKey);
  }
  void TearDown() override { zv::reg::deleteKey(Hive::LocalMachine, kKey); }
  MessageRecorder messages;
  ModRegistry registry{messages.sink()};
};

TEST_F(ModRegistryTest, LocalReadsByTypeAndHostSpelling) {
  zv::reg::setValue(Hive::LocalMachine, kKey, "Word", Value::fromDword(12));
  zv::reg::setValue(Hive::LocalMachine, kKey, "AllBits", Value::fromDword(0xFFFFFFFFu));
  zv::reg::setValue(Hive::LocalMachine, kKey, "Text", Value::fromString("12"));
  zv::reg::setValue(Hive::LocalMachine, kKey, "Empty", Value::fromString(""));
  struct Case {
    const char* name;
    const char* host;
    int32_t dword;      // with the default 7
    const char* text;
  };
  const Case cases[] = {
      {"Word", "", 12, "12"},       {"Word", "localhost", 12, "12"}, {"Word", "LocalHost", 12, "12"},
      {"AllBits", "", -1, "-1"},    {"Text", "", 7, "12"},           {"Empty", "LOCALHOST", 7, ""},
      {"Missing", "", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " on '" + c.host + "'");
    EXPECT_EQ(registry.getDWORDValue(kKey, c.name, 7, c.host), c.dword);
    EXPECT_EQ(registry.getStringValue(kKey, c.name, c.host), c.text);
  }
  EXPECT_EQ(registry.getDWORDValue("SOFTWARE\\Zelvane\\Zelvane\\Tests\\No Such Key", "Word", 7, ""), 7);
  EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ModRegistryTest, LocalWritesCreateTheKeyAndKeepTheirTypes) {
  registry.setDWORDValue(kKey, "Word", "12", "");
  auto word = zv::reg::getValue(Hive::LocalMachine, kKey, "Word");
  ASSERT_TRUE(word);
  EXPECT_EQ(word->type, zv::reg::REG_DWORD);
  EXPECT_EQ(word->asDword(), 12u);
  registry.setStringValue(kKey, "Text", "as typed", "localhost");
  EXPECT_EQ(registry.getStringValue(kKey, "Text", ""), "as typed");
  // An empty text is a string of one NUL and reads back empty.
  registry.setStringValue(kKey, "Empty", "", "");
  auto empty = zv::reg::getValue(Hive::LocalMachine, kKey, "Empty");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->type, zv::reg::REG_SZ);
  EXPECT_EQ(empty->data, std::vector<uint8_t>{0});
  EXPECT_EQ(registry.getStringValue(kKey, "Empty", ""), "");
  // A DWORD text that is no number is the caller's error and writes nothing.
  for (const char* text : {"", "twelve"}) {
    EXPECT_THROW(registry.setDWORDValue(kKey, "Bad", text, ""), zv::automation::AutomationError) << text;
    EXPECT_FALSE(zv::reg::getValue(Hive::LocalMachine, kKey, "Bad"));
  }
}

TEST_F(ModRegistryTest, ARemoteHostIsReachedThroughTheSettingsObject) {
  sotest::ScriptedHost peer;
  ASSERT_GT(peer.port(), 0);
  sotest::SelectHost("peer", peer.port());
  RemoteAdmin_SetCurrentHost("");

  uint32_t word = 77;
  peer.answer(sotest::Reply({sotest::IntElement(0, 1), sotest::Element(3, &word, sizeof word)}));
  EXPECT_EQ(registry.getDWORDValue(kKey, "Word", 500, "peer"), 77);
  ASSERT_EQ(peer.calls().size(), 1u);
  EXPECT_EQ(sotest::FunctionOf(peer.calls()[0]), "GetRegistryWord");
  // A value the host does not have gives the caller's default, not 0.
  peer.answer(sotest::Reply({sotest::IntElement(0, 0)}));
  EXPECT_EQ(registry.getDWORDValue(kKey, "Missing", 500, "peer"), 500);
  EXPECT_EQ(registry.getStringValue(kKey, "Missing", "peer"), "");

  peer.answer(sotest::Reply({sotest::IntElement(0, 1), sotest::TextElement(3, "remote text")}));
  EXPECT_EQ(registry.getStringValue(kKey, "Text", "peer"), "remote text");

  peer.answer(sotest::Reply({sotest::IntElement(0, 1)}));
  registry.setStringValue(kKey, "Text", "sent", "peer");
  EXPECT_EQ(sotest::FunctionOf(peer.calls().back()), "SetRegistryString");
  EXPECT_TRUE(messages.shown().empty());
  peer.answer(sotest::Reply({sotest::IntElement(0, 0)}));
  registry.setDWORDValue(kKey, "Word", "5", "peer");
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text, "Error setting remote values");
  EXPECT_EQ(messages.shown()[0].title, "Error");
  EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Critical);
  // Nothing of it was written here.
  EXPECT_FALSE(zv::reg::keyExists(Hive::LocalMachine, kKey));
  sotest::SelectThisMachine();
}

TEST_F(ModRegistryTest, LoopbackGoesThroughTheSettingsObjectToThisMachine) {
  zv::reg::setValue(Hive::LocalMachine, kKey, "Word", Value::fromDword(12));
  // The remote client's loopback rule: 127.0.0.1 is worked on here.
  EXPECT_EQ(registry.getDWORDValue(kKey, "Word", 7, "127.0.0.1"), 12);
  // Without the settings object the remote road shows why and gives the defaults.
  WithoutClass missing("ZVAOSO.Setting");
  EXPECT_EQ(registry.getDWORDValue(kKey, "Word", 7, "127.0.0.1"), 7);
  EXPECT_EQ(registry.getStringValue(kKey, "Word", "127.0.0.1"), "");
  ASSERT_EQ(messages.shown().size(), 2u);
  EXPECT_EQ(messages.shown()[0].text.rfind("Remote administration error:Can't create object", 0), 0u)
      << messages.shown()[0].text;
  EXPECT_EQ(messages.shown()[0].title, "Error");
  // A remote write lets the error through to its caller.
  EXPECT_THROW(registry.setStringValue(kKey, "Text", "x", "127.0.0.1"), zv::automation::AutomationError);
  // The local road does not need the object.
  EXPECT_EQ(registry.getDWORDValue(kKey, "Word", 7, ""), 12);
}

}  // namespace
}  // namespace consoletest
