// The extensions' registry access and settings accessors, called directly:
// this machine's rules (types, signs, empty texts, missing keys), hosts that
// count as remote, the remote server "127.0.0.1" through ZVAOSO.Setting, and
// the boxes of a settings object that cannot be made or a refused write.
#include <gtest/gtest.h>

#include "admin/common/list_compare.h"
#include "admin/services/frame/service_registry.h"
#include "admin/services/frame/service_settings.h"
#include "admin/services/tests/extension_test_support.h"
#include "platform/automation/automation_error.h"
#include "platform/registry.h"

namespace svctest {
namespace {

using zv::console::MessageIcon;
using zv::console::ext::kPopRegistry;
using zv::console::ext::kServiceRegistry;
using zv::console::ext::RegistryVariant;
using zv::console::ext::ServiceRegistry;
using zv::console::ext::ServiceSettings;

const std::string kKey = "SOFTWARE\\Zelvane\\Zelvane\\Services\\RegistryTest";

struct Recorder {
  std::vector<std::string> boxes;
  ServiceRegistry registry(RegistryVariant variant) {
    return ServiceRegistry(
        variant,
        [this](const std::string& text, const std::string& title, MessageIcon icon) {
          boxes.push_back(title + "|" + (icon == MessageIcon::Critical ? "critical" : "plain") + "|" + text);
        },
        "ZVAdminTest");
  }
};

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    freshLogs();
    zv::reg::deleteKey(zv::reg::Hive::LocalMachine, kKey);
  }
  Recorder recorder_;
};

TEST_F(Registry, ThisMachinesValuesByTheirTypes) {
  ServiceRegistry registry = recorder_.registry(kServiceRegistry);
  setText(kKey, "Text Number", "25");
  setDword(kKey, "Big", 4294967295u);
  setDword(kKey, "Seven", 7);
  zv::reg::setValue(zv::reg::Hive::LocalMachine, kKey, "Expand",
                    zv::reg::Value::fromString("%HOME%/x", zv::reg::REG_EXPAND_SZ));
  struct Case {
    std::string host, name;
    int32_t number;
    std::string text;
  };
  const Case cases[] = {
      {"", "Seven", 7, "7"},
      {"localhost", "Seven", 7, "7"},
      {"LocalHost", "Seven", 7, "7"},
      {"", "Text Number", -5, "25"},  // a text is no DWORD: the default
      {"", "Big", -1, "-1"},
      {"", "Expand", -5, "%HOME%/x"},  // nothing expanded
      {"", "Missing", -5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registry.GetDWORDValue(kKey, c.name, -5, c.host), c.number) << c.host << " " << c.name;
    EXPECT_EQ(registry.GetStringValue(kKey, c.name, c.host), c.text) << c.host << " " << c.name;
  }
  EXPECT_EQ(registry.GetDWORDValue(kKey + "\\None", "Seven", 3, ""), 3);
  EXPECT_EQ(recorder_.boxes, (std::vector<std::string>{}));
}

TEST_F(Registry, WritesCreateTheKeyAndAnEmptyTextStaysAString) {
  ServiceRegistry registry = recorder_.registry(kServiceRegistry);
  registry.SetDWORDValue(kKey + "\\Filters\\New", "Seven", "7", "");
  EXPECT_EQ(stored(kKey + "\\Filters\\New", "Seven"), "dword:7");
  registry.SetDWORDValue(kKey, "Minus", "-1", "localhost");
  EXPECT_EQ(stored(kKey, "Minus"), "dword:4294967295");
  registry.SetStringValue(kKey, "Empty", "", "");
  EXPECT_EQ(stored(kKey, "Empty"), "sz:");
  EXPECT_EQ(registry.GetStringValue(kKey, "Empty", ""), "");
  // A text that is no number is the caller's error, and nothing is written.
  EXPECT_THROW(registry.SetDWORDValue(kKey, "Bad", "seven", ""), zv::automation::AutomationError);
  EXPECT_THROW(registry.SetDWORDValue(kKey, "Bad", "seven", kRemote), zv::automation::AutomationError);
  EXPECT_EQ(stored(kKey, "Bad"), "");
  EXPECT_TRUE(ServiceRegistry::SetLocalValue(kKey, "Direct", "x", zv::reg::REG_SZ));
  EXPECT_EQ(stored(kKey, "Direct"), "sz:x");
}

TEST_F(Registry, TheRemoteServerThroughTheSettingsObject) {
  RemoteServer& remote = RemoteServer::get();
  const std::string kRemote = RemoteServer::kName;
  ASSERT_GT(remote.port(), 0);
  remote.setDword(kKey, "Seven", 7);
  remote.setText(kKey, "Text Number", "25");
  remote.setText(kKey, "Name", "remote text");
  // This machine has other values under the same names.
  setDword(kKey, "Seven", 1);
  setText(kKey, "Name", "local text");
  for (RegistryVariant variant : {kServiceRegistry, kPopRegistry}) {
    ServiceRegistry registry = recorder_.registry(variant);
    EXPECT_EQ(registry.GetDWORDValue(kKey, "Seven", -5, kRemote), 7);
    EXPECT_EQ(registry.GetStringValue(kKey, "Name", kRemote), "remote text");
    // A value the host does not have, or that is no number: the caller's default.
    EXPECT_EQ(registry.GetDWORDValue(kKey, "Missing", -5, kRemote), -5);
    EXPECT_EQ(registry.GetDWORDValue(kKey, "Text Number", -5, kRemote), -5);
  }
  // A refused text read: "" (the POP3 variant its default text).
  EXPECT_EQ(recorder_.registry(kServiceRegistry).GetStringValue(kKey, "Missing", kRemote, "fallback"), "");
  EXPECT_EQ(recorder_.registry(kPopRegistry).GetStringValue(kKey, "Missing", kRemote, "fallback"), "fallback");
  // Writes land on the host, not here.
  ServiceRegistry registry = recorder_.registry(kServiceRegistry);
  registry.SetDWORDValue(kKey, "Written", "12", kRemote);
  registry.SetStringValue(kKey, "Empty", "", kRemote);
  EXPECT_EQ(remote.stored(kKey, "Written"), "dword:12");
  EXPECT_EQ(remote.stored(kKey, "Empty"), "sz:");
  EXPECT_EQ(stored(kKey, "Written"), "");
  EXPECT_EQ(recorder_.boxes, (std::vector<std::string>{}));
  // "127.0.0.1" is a remote server to the extensions, reached here through the object.
  EXPECT_EQ(registry.GetDWORDValue(kKey, "Seven", -5, svctest::kRemote), 1);
  // " localhost" and "LocalHost " are other hosts: no value of this machine is read.
  EXPECT_EQ(registry.GetDWORDValue(kKey, "Seven", -5, "LocalHost "), -5);
  EXPECT_EQ(registry.GetStringValue(kKey, "Name", " localhost"), "");
  // A host that takes no write: the box, and the caller goes on.
  registry.SetStringValue(kKey, "Name", "x", "nohost.invalid");
  EXPECT_EQ(recorder_.boxes, (std::vector<std::string>{"Error|critical|Error setting remote values"}));
}

TEST_F(Registry, ASettingsObjectThatCannotBeMadeIsShownInTheVariantsBox) {
  const std::string classKey = "SOFTWARE\\Classes\\ZVAOSO.Setting";
  const std::string library = zv::reg::getString(zv::reg::Hive::LocalMachine, classKey, "Library").value_or("");
  ASSERT_FALSE(library.empty());
  setText(classKey, "Library", library + ".gone");
  ServiceRegistry plain = recorder_.registry(kServiceRegistry);
  ServiceRegistry critical = recorder_.registry(kPopRegistry);
  EXPECT_EQ(plain.GetDWORDValue(kKey, "Seven", -5, kRemote), -5);
  EXPECT_EQ(critical.GetStringValue(kKey, "Name", kRemote, "fallback"), "fallback");
  plain.SetStringValue(kKey, "Name", "x", kRemote);
  setText(classKey, "Library", library);
  ASSERT_EQ(recorder_.boxes.size(), 3u);
  EXPECT_EQ(recorder_.boxes[0].rfind("ZVAdminTest|plain|Remote administration error:", 0), 0u) << recorder_.boxes[0];
  EXPECT_EQ(recorder_.boxes[1].rfind("Error|critical|Remote administration error:", 0), 0u) << recorder_.boxes[1];
  // The writers always show the critical box, and write nothing.
  EXPECT_EQ(recorder_.boxes[2].rfind("Error|critical|Remote administration error:", 0), 0u) << recorder_.boxes[2];
}

TEST_F(Registry, SettingsRowsGiveTheirDefaultsAndKeepTheirScope) {
  ServiceRegistry registry = recorder_.registry(kServiceRegistry);
  ServiceSettings pop(registry, zv::console::ext::popSchema());
  removeValue(kPopKey, "Debug Enabled");
  EXPECT_EQ(pop.number("Debug Enabled", ""), 0);
  EXPECT_EQ(pop.keyOf(pop.row("agent")), std::string(kPopKey) + "\\Logging\\W3C");
  pop.setNumber("agent", 1, "");
  EXPECT_EQ(stored(std::string(kPopKey) + "\\Logging\\W3C", "agent"), "dword:1");
  EXPECT_THROW(pop.row("No Such Value"), std::logic_error);
  // A row of this machine is read here whatever server is given.
  ServiceSettings root(registry, zv::console::ext::rootSchema());
  setDword(kRoot, "Admin Winsock Enabled", 1);
  EXPECT_EQ(root.number("Admin Winsock Enabled", kRemote), 1);
  removeValue(kRoot, "Admin Winsock Enabled");
}

TEST(Compare, NumbersAndDatesAsTheListsShowThem) {
  using zv::console::ext::IsDateText;
  using zv::console::ext::IsNumericText;
  double number = 0;
  long long date = 0;
  for (const char* text : {"0", "42", " 7 ", "-3", "1.5", "1e3"}) EXPECT_TRUE(IsNumericText(text, number)) << text;
  for (const char* text : {"", "abc", "12a", "-", "1,5"}) EXPECT_FALSE(IsNumericText(text, number)) << text;
  for (const char* text : {"2024-02-29", "2024-01-31 23:59:59", "1970-01-01 00:00:00"})
    EXPECT_TRUE(IsDateText(text, date)) << text;
  for (const char* text : {"2023-02-29", "2024-13-01", "2024-01-01 24:00:00", "yesterday", "2024-01-01 1:00:00"})
    EXPECT_FALSE(IsDateText(text, date)) << text;
  long long a = 0, b = 0;
  ASSERT_TRUE(IsDateText("2024-01-02", a));
  ASSERT_TRUE(IsDateText("2024-01-01 23:59:59", b));
  EXPECT_GT(a, b);
}

}  // namespace
}  // namespace svctest
