// The per-call decision between local work and a remote host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/remote_admin.h"
#include "common/tests/test_home.h"
#include "platform/registry.h"

namespace {

using zv::reg::Hive;

constexpr const char* kAdministrationKey = "SOFTWARE\\Zelvane\\Zelvane\\Administration";

class RemoteAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    common_test::testRoot();
    zv::reg::deleteValue(Hive::LocalMachine, kAdministrationKey, "ForceDefaultHost");
    RemoteAdmin_SetCurrentHost("");
  }
  void TearDown() override { SetUp(); }
  static void forceDefaultHost(uint32_t value) {
    ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kAdministrationKey, "ForceDefaultHost", value));
  }
};

TEST_F(RemoteAdmin, NoHostSelectedWorksLocally) {
  EXPECT_EQ(RemoteAdmin_IsDefaultHostForced(), 0);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
  forceDefaultHost(0);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "");
}

TEST_F(RemoteAdmin, LoopbackHostWorksLocally) {
  EXPECT_EQ(RemoteAdmin_SetCurrentHost("127.0.0.1"), 1);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
}

TEST_F(RemoteAdmin, NamedHostCannotBeReachedYet) {
  RemoteAdmin_SetCurrentHost("mail.example.com");
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_UNREACHABLE);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "mail.example.com");
}

TEST_F(RemoteAdmin, ForcedDefaultHostReplacesAnEmptyHost) {
  forceDefaultHost(1);
  EXPECT_EQ(RemoteAdmin_IsDefaultHostForced(), 1);
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_UNREACHABLE);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "Default");
  RemoteAdmin_SetCurrentHost("127.0.0.1");
  EXPECT_EQ(RemoteAdmin_Open("ZVAIPO.DLL"), REMOTE_ADMIN_LOCAL);
}

TEST_F(RemoteAdmin, SuiteProgramsAlwaysWorkLocally) {
  forceDefaultHost(1);
  RemoteAdmin_SetCurrentHost("mail.example.com");
  EXPECT_EQ(zv::remote_admin::open("ZVAIPO.DLL", true), REMOTE_ADMIN_LOCAL);
  EXPECT_FALSE(zv::remote_admin::isDefaultHostForced(true));
  EXPECT_TRUE(zv::remote_admin::isDefaultHostForced(false));
  RemoteAdmin_SetCurrentHost("");
  EXPECT_EQ(zv::remote_admin::open("ZVAIPO.DLL", true), REMOTE_ADMIN_LOCAL);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "");  // not switched to Default either
}

TEST_F(RemoteAdmin, HostNameIsCutTo1023Characters) {
  RemoteAdmin_SetCurrentHost(std::string(2000, 'h').c_str());
  EXPECT_EQ(strlen(RemoteAdmin_CurrentHost()), 1023u);
  RemoteAdmin_SetCurrentHost(nullptr);
  EXPECT_STREQ(RemoteAdmin_CurrentHost(), "");
}

}  // namespace
