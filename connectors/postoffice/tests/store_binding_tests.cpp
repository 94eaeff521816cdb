// The store library bound by name: missing, without the start export, and
// the real one.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_access.h"
#include "connectors/postoffice/store_binding.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "connectors/postoffice/tests/postoffice_test_home.h"

namespace {

using namespace zv::poc;

using postofficetest::Home;

void UseApplicationDirectory(const std::string& directory) {
  Home();
  WriteRegistryString(ZV_ROOT_KEY, "Application Directory", directory.c_str());
}

TEST(StoreBinding, WithoutTheLibraryEveryForwarderReturnsZero) {
  UseApplicationDirectory(testsupport::FreshFolder(Home().path("empty-app")));
  EXPECT_EQ(0, BindStoreLibrary());
  EXPECT_EQ(0, StoreLibrary_Init());
  EXPECT_EQ(0, StoreLibrary_UnInit());
}

TEST(StoreBinding, AMissingExportReturnsZeroWithoutACall) {
  UseApplicationDirectory(ZV_BARE_STORE_DIR);
  EXPECT_EQ(7, StoreLibrary_Init());
  EXPECT_EQ(5, StoreLibrary_UnInit());
  EXPECT_EQ(0, StoreLibrary_UnInit());  // unloaded by the first
}

TEST(StoreBinding, TheStoreLibraryStartsAndStops) {
  std::string app = Home().path("app");
  testsupport::LinkLibraries(app, {ZV_APP_DIR});
  UseApplicationDirectory(app);
  ASSERT_EQ(1, StoreLibrary_Init());
  EXPECT_EQ(1, StoreLibrary_UnInit());
}

}  // namespace
