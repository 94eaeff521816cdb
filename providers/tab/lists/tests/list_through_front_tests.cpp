// ZVAILS over ZVAILSTD, as the list administration pages use them: the front
// named as provider, the backend doing the work.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "providers/tab/lists/tests/list_library.h"
#include "providers/tab/tests/tab_test_home.h"

namespace listtest {
namespace {

TEST(ListFrontOverTabBackend, ListsAndMembersWrittenThroughTheFrontLandInTheTables) {
  tabtest::ResetConfiguration();
  tabtest::MakeFolder(tabtest::ConfigFile("POSTOFFICES/Main"));
  const char* area = ZV_ROOT_KEY "\\Connectors\\LS\\Providers\\Configuration";
  using zv::reg::Hive;
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited"));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(area) + "\\Tab Delimited", "Provider DLL",
                                 "ZVAILSTD.DLL"));

  void* front = dlopen(ZV_APP_DIR "/ZVAILS.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(front, nullptr) << dlerror();
  auto listAdd = reinterpret_cast<int (*)(ListRecord*)>(dlsym(front, "ListAdd"));
  auto listGet = reinterpret_cast<int (*)(ListRecord*)>(dlsym(front, "ListGet"));
  auto memberAdd = reinterpret_cast<int (*)(ListMemberRecord*)>(dlsym(front, "ListMemberAdd"));
  ASSERT_TRUE(listAdd && listGet && memberAdd);

  ListRecord news = FullList("Main", "news");
  EXPECT_EQ(listAdd(&news), 1);
  ListMemberRecord ann = Member("Main", "news", "ann@example.com");
  EXPECT_EQ(memberAdd(&ann), 1);
  EXPECT_EQ(tabtest::ReadBytes(tabtest::ConfigFile("POSTOFFICES/Main/LIST.TAB")),
            FullListLine("news", Scrambled("pw-news")));
  EXPECT_EQ(tabtest::ReadBytes(tabtest::ConfigFile("POSTOFFICES/Main/LISTS/news.TAB")), "ann@example.com");

  ListRecord found = ListQuery("Main", "news");
  EXPECT_EQ(listGet(&found), 1);
  EXPECT_STREQ(found.Password, "pw-news");
}

}  // namespace
}  // namespace listtest
