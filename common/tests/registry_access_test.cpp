// Registry readers and writers over the file-backed registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/registry_access.h"
#include "common/tests/test_home.h"
#include "platform/registry.h"

namespace {

using zv::reg::Hive;

constexpr const char* kKey = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Readers";

class RegistryAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    common_test::testRoot();
    for (Hive hive : {Hive::LocalMachine, Hive::CurrentUser}) {
      zv::reg::deleteKey(hive, kKey);
      zv::reg::setString(hive, kKey, "Text", "value");
      zv::reg::setString(hive, kKey, "Empty", "");
      zv::reg::setDword(hive, kKey, "Number", 42);
    }
  }
  void TearDown() override {
    zv::reg::deleteKey(Hive::LocalMachine, kKey);
    zv::reg::deleteKey(Hive::CurrentUser, kKey);
  }
};

TEST_F(RegistryAccess, StringReadersOfTheTwoHives) {
  struct Case {
    const char* key;
    const char* name;
    int machineResult;
    const char* machineOutput;
    int userResult;
    const char* userOutput;  // "untouched" when the reader leaves it
  };
  const Case cases[] = {
      {kKey, "Text", 1, "value", 1, "value"},
      {kKey, "text", 1, "value", 1, "value"},  // names match without regard to case
      {kKey, "Empty", 0, "", 1, ""},
      {kKey, "Missing", 0, "", 0, "untouched"},
      {kKey, "Number", 0, "", 0, "untouched"},  // not a string
      {"SOFTWARE\\Zelvane\\Zelvane\\Tests\\NoSuchKey", "Text", 0, "", 0, "untouched"},
      {"", "Text", 0, "", 0, "untouched"},
  };
  for (const auto& c : cases) {
    char output[1024] = "untouched";
    EXPECT_EQ(ReadRegistryString(c.key, c.name, output), c.machineResult) << c.key << " " << c.name;
    EXPECT_STREQ(output, c.machineOutput) << c.key << " " << c.name;
    strcpy(output, "untouched");
    EXPECT_EQ(ReadUserRegistryString(c.key, c.name, output), c.userResult) << c.key << " " << c.name;
    EXPECT_STREQ(output, c.userOutput) << c.key << " " << c.name;
  }
}

TEST_F(RegistryAccess, StringsLongerThanTheLimitReadAsMissing) {
  zv::reg::setString(Hive::LocalMachine, kKey, "Longest", std::string(1023, 'a'));
  zv::reg::setString(Hive::LocalMachine, kKey, "TooLong", std::string(1024, 'a'));
  char output[1100];
  EXPECT_EQ(ReadRegistryString(kKey, "Longest", output), 1);
  EXPECT_EQ(strlen(output), 1023u);
  EXPECT_EQ(ReadRegistryString(kKey, "TooLong", output), 0);
  EXPECT_STREQ(output, "");

  char small[8];
  memset(small, 'Z', sizeof small);
  EXPECT_EQ(ReadRegistryStringBounded(kKey, "Text", small, 6), 1);
  EXPECT_STREQ(small, "value");
  memset(small, 'Z', sizeof small);
  EXPECT_EQ(ReadRegistryStringBounded(kKey, "Text", small, 5), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(small[5], 'Z');
}

TEST_F(RegistryAccess, DwordReaders) {
  uint32_t value = 7;
  EXPECT_EQ(ReadRegistryDword(kKey, "Number", &value), 1);
  EXPECT_EQ(value, 42u);
  for (const char* name : {"Missing", "Text"}) {
    value = 7;
    EXPECT_EQ(ReadRegistryDword(kKey, name, &value), 0) << name;
    EXPECT_EQ(value, 7u) << name;
  }
  EXPECT_EQ(ReadRegistryDword("", "Number", &value), 0);
  EXPECT_EQ(ReadRegistryDword("SOFTWARE\\Zelvane\\Zelvane\\Tests\\NoSuchKey", "Number", &value), 0);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(ReadUserRegistryDword(kKey, "Number", &value), 1);
  EXPECT_EQ(value, 42u);
}

TEST_F(RegistryAccess, WritersCreateKeysInTheirOwnHive) {
  const char* key = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Readers\\New\\Deeper";
  WriteRegistryString(key, "Name", std::string(1500, 'n').c_str());
  EXPECT_EQ(zv::reg::getString(Hive::LocalMachine, key, "Name"), std::string(1023, 'n'));
  EXPECT_EQ(zv::reg::getValue(Hive::LocalMachine, key, "Name")->type, zv::reg::REG_SZ);
  EXPECT_EQ(WriteRegistryDword(key, "Count", 9), 1);
  EXPECT_EQ(zv::reg::getDword(Hive::LocalMachine, key, "Count"), 9u);
  EXPECT_EQ(WriteRegistryDword("", "Count", 9), 0);

  EXPECT_EQ(WriteUserRegistryString(key, "Name", "user"), 1);
  char output[1024];
  EXPECT_EQ(ReadUserRegistryString(key, "Name", output), 1);
  EXPECT_STREQ(output, "user");
  EXPECT_EQ(ReadRegistryString(key, "Name", output), 1);
  EXPECT_EQ(strlen(output), 1023u);  // the machine's value is still its own
}

TEST_F(RegistryAccess, ProductFoldersUnderTheRootKey) {
  const char* areaKey = "SOFTWARE\\Zelvane\\Zelvane\\Tests\\Readers\\TAB";
  zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", "/opt/zelvane/bin");
  zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Activity Log Directory", "/var/log/zelvane");
  zv::reg::setString(Hive::LocalMachine, areaKey, "Provider DLL", "ZVAIPOTD.DLL");
  zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, "Version");
  char output[1024] = "untouched";
  EXPECT_EQ(GetApplicationDirectory(output), 1);
  EXPECT_STREQ(output, "/opt/zelvane/bin");
  EXPECT_EQ(GetActivityLogDirectory(output), 1);
  EXPECT_STREQ(output, "/var/log/zelvane");
  EXPECT_EQ(GetProviderDLL(areaKey, output), 1);
  EXPECT_STREQ(output, "ZVAIPOTD.DLL");
  EXPECT_EQ(GetProductVersion(output), 0);
  EXPECT_STREQ(output, "");
  zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory");
  zv::reg::deleteValue(Hive::LocalMachine, ZV_ROOT_KEY, "Activity Log Directory");
}

}  // namespace
