// The system options front with this backend behind it, both loaded by name
// as a caller loads them: every call form ends in the option files.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/interfaces/system_options/system_option_record.h"
#include "providers/tab/system_options/tests/sotd_test_home.h"

namespace {

using namespace sotdtest;
using zv::reg::Hive;

// Checks that the system options front passes calls on to the file backend, both as four separate
// arguments and as one record. systemFront writes the registry values that name the backend, loads
// the front and looks up its exports, once for the whole process. The tests then call through
// those pointers and compare the bytes of the option files, or the values read back.
struct SystemFront {
  using OptionCall = int (*)(int, char*, char*, char*);
  using RecordCall = int (*)(SystemOptionRecord*);
  OptionCall GetOption = nullptr, SetOption = nullptr;
  RecordCall GetSystemOption = nullptr, SetSystemOption = nullptr;
};

// Loaded once per process: the front picks its backend when it is loaded.
const SystemFront& systemFront() {
  static const SystemFront front = [] {
    const char* area = ZV_ROOT_KEY "\\Providers\\System";
    zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
    zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "TD");
    // The registered name ends in .DLL, although the library built here is ZVAISOTD.so.
    zv::reg::setString(Hive::LocalMachine, std::string(area) + "\\TD", "Provider DLL", "ZVAISOTD.DLL");
    SystemFront loaded;
    void* library = dlopen(ZV_APP_DIR "/ZVAISO.so", RTLD_NOW | RTLD_LOCAL);
    // The pointers stay null when the load fails, and the fixture's checks then end the test
    // before anything is called through them.
    if (library == nullptr) return loaded;
    loaded.GetOption = reinterpret_cast<SystemFront::OptionCall>(dlsym(library, "GetOption"));
    loaded.SetOption = reinterpret_cast<SystemFront::OptionCall>(dlsym(library, "SetOption"));
    loaded.GetSystemOption = reinterpret_cast<SystemFront::RecordCall>(dlsym(library, "GetSystemOption"));
    loaded.SetSystemOption = reinterpret_cast<SystemFront::RecordCall>(dlsym(library, "SetSystemOption"));
    return loaded;
  }();
  return front;
}

// The texts are copied with strcpy, so each must fit its field in the record.
SystemOptionRecord record(int scope, const char* query, const char* name, const char* value = "") {
  SystemOptionRecord r{};
  r.Scope = scope;
  strcpy(r.Query, query);
  strcpy(r.ValueName, name);
  strcpy(r.Value, value);
  return r;
}

class SystemFrontForwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearConfiguration();
    ASSERT_NE(systemFront().GetOption, nullptr);
    ASSERT_NE(systemFront().SetSystemOption, nullptr);
  }
};

TEST_F(SystemFrontForwarding, BothCallFormsReachTheOptionFiles) {
  const SystemFront& front = systemFront();
  MakeFolder(ConfigFile("POSTOFFICES/Sales"));

  char query[1024] = "AUTH", name[1024] = "WindowsAuthenticationEnabled", value[1024] = "1";
  EXPECT_EQ(front.SetOption(0, query, name, value), 1);
  SystemOptionRecord postoffice = record(1, "Sales", "WindowsAccountAutoCreation", "1");
  EXPECT_EQ(front.SetSystemOption(&postoffice), 1);
  // No MAILBOXES folder exists yet; this write through the front has to make it.
  SystemOptionRecord mailbox = record(2, "Sales/bob", "LoginFailures", "3");
  EXPECT_EQ(front.SetSystemOption(&mailbox), 1);

  EXPECT_EQ(ReadBytes(ConfigFile("AUTH.SYS")), "[General]\r\nWindowsAuthenticationEnabled=1\r\n");
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Sales/POSTOFFICE.SYS")),
            "[General]\r\nWindowsAccountAutoCreation=1\r\n");
  EXPECT_EQ(ReadBytes(ConfigFile("POSTOFFICES/Sales/MAILBOXES/bob.SYS")), "[General]\r\nLoginFailures=3\r\n");

  strcpy(query, "Sales/bob");
  strcpy(name, "loginfailures");
  // A value left over from before the call, so that "3" can only come from the file.
  strcpy(value, "stale");
  EXPECT_EQ(front.GetOption(2, query, name, value), 1);
  EXPECT_STREQ(value, "3");
  SystemOptionRecord read = record(1, "SALES", "WindowsAccountAutoCreation", "stale");
  EXPECT_EQ(front.GetSystemOption(&read), 1);
  EXPECT_STREQ(read.Value, "1");
  // The query comes back as the caller spelled it, not in the folder's own case "Sales".
  EXPECT_STREQ(read.Query, "SALES");
}

TEST_F(SystemFrontForwarding, MissingOptionsAndTailsOfLongerNames) {
  const SystemFront& front = systemFront();
  WriteBytes(ConfigFile("POLICY.SYS"), "[General]\r\nMaxQuota=100\r\n");
  // Quota is the tail of MaxQuota, the only option in the file; matching inside a line would
  // wrongly give 100.
  SystemOptionRecord quota = record(0, "POLICY", "Quota", "stale");
  EXPECT_EQ(front.GetSystemOption(&quota), 0);
  EXPECT_STREQ(quota.Value, "");
  SystemOptionRecord maxQuota = record(0, "POLICY", "MaxQuota");
  EXPECT_EQ(front.GetSystemOption(&maxQuota), 1);
  EXPECT_STREQ(maxQuota.Value, "100");

  SystemOptionRecord noFile = record(0, "NOFILE", "A", "stale");
  EXPECT_EQ(front.GetSystemOption(&noFile), 0);
  EXPECT_STREQ(noFile.Value, "");
  // Joined to the path, this would lead to the registry folder beside config/, which does exist,
  // so the refusal comes from the name and not from a missing folder.
  SystemOptionRecord outside = record(0, "../registry/x", "A", "1");
  EXPECT_EQ(front.SetSystemOption(&outside), 0);
}

}  // namespace
