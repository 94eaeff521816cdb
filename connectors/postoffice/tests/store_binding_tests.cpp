// The store library bound by name: missing, without an export, and the
// real one inserting a delivered message into a folder index.
#include <gtest/gtest.h>

#include <string>

#include "common/registry_access.h"
#include "connectors/postoffice/store_binding.h"
#include "testsupport/files.h"
#include "testsupport/libraries.h"
#include "connectors/postoffice/tests/postoffice_test_home.h"

namespace {

using namespace zv::postoffice;

using postofficetest::Home;

void UseApplicationDirectory(const std::string& directory) {
  Home();
  WriteRegistryString(ZV_ROOT_KEY, "Application Directory", directory.c_str());
}

TEST(StoreBinding, WithoutTheLibraryEveryForwarderReturnsZero) {
  UseApplicationDirectory(testsupport::FreshFolder(Home().path("empty-app")));
  EXPECT_EQ(0, BindStoreLibrary());
  EXPECT_EQ(0, StoreLibrary_Init());
  EXPECT_EQ(0, Direct_StoreIndex_InsertItem("po", "mb", "\\Inbox", "A.MAI"));
  EXPECT_EQ(0, StoreLibrary_UnInit());
}

TEST(StoreBinding, AMissingExportReturnsZeroWithoutACall) {
  UseApplicationDirectory(ZV_BARE_STORE_DIR);
  EXPECT_EQ(7, StoreLibrary_Init());
  EXPECT_EQ(0, Direct_StoreIndex_InsertItem("po", "mb", "\\Inbox", "A.MAI"));
  EXPECT_EQ(5, StoreLibrary_UnInit());
  EXPECT_EQ(0, StoreLibrary_UnInit());  // unloaded by the first
}

TEST(StoreBinding, TheStoreLibraryInsertsADeliveredMessage) {
  std::string app = Home().path("app");
  testsupport::LinkLibraries(app, {ZV_APP_DIR});
  UseApplicationDirectory(app);
  std::string inbox = Home().path("data/POSTOFFICES/po/MAILROOT/mb/INBOX");
  testsupport::MakeFolder(inbox);
  const std::string item = "00112233445566778899AABBCCDDEEFF.MAI";
  testsupport::WriteBytes(inbox + "/" + item,
                          "From: a@example.org\r\nTo: mb@po\r\nSubject: bound\r\n\r\nbody\r\n");
  ASSERT_EQ(1, StoreLibrary_Init());
  EXPECT_EQ(1, Direct_StoreIndex_InsertItem("po", "mb", "\\Inbox", item.c_str()));
  EXPECT_NE(std::string::npos, testsupport::ReadBytes(inbox + "/_index.xml").find(item));
  EXPECT_EQ(1, StoreLibrary_UnInit());
}

}  // namespace
