// The temporary installation of the store tests.
#include "store/tests/store_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "store/frame/store_library.h"
#include "testsupport/temp_home.h"

namespace storetest {
namespace {

namespace fs = std::filesystem;

// Keeps one temporary installation for the whole test process and points the store at it. The
// folder is a function-local static, forced into being during static initialisation, and the path
// helpers below derive from it, apart from the two fake option directories. Before the first test
// the environment writes the locations to the registry through SetRootText. Each setter ends in
// ReadSettingsAgain, because the store works from settings it has already read.
testsupport::TempHome& home() {
  static testsupport::TempHome folder("store-tests", {"registry", "run", "logs", "config", "app", "data/POSTOFFICES"});
  return folder;
}

// During static initialisation, before any code can read the variables.
[[maybe_unused]] const bool homeFirst = (home(), true);

class StoreTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SetRootText("Mail Root", MailRoot());
    SetRootText("Configuration Directory", ConfigDirectory());
    SetRootText("Application Directory", EmptyAppDirectory());
  }
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new StoreTestEnvironment);

}  // namespace

std::string Home() { return home().root(); }
std::string MailRoot() { return home().path("data/POSTOFFICES"); }
std::string ConfigDirectory() { return home().path("config"); }
std::string EmptyAppDirectory() { return home().path("app"); }
std::string AnsweringOptionsDirectory() { return std::string(ZV_STORE_FAKE_DIR) + "/answering"; }
std::string BareOptionsDirectory() { return std::string(ZV_STORE_FAKE_DIR) + "/bare"; }

// A failed ASSERT leaves only this helper: the settings are not read again, and the calling test
// carries on.
void SetRootText(const char* name, std::string_view text) {
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name, text));
  ReadSettingsAgain();
}

void SetRootNumber(const char* name, uint32_t value) {
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name, value));
  ReadSettingsAgain();
}

// The result is ignored because fixtures also delete values that were never set.
void DeleteRootValue(const char* name) {
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name);
  ReadSettingsAgain();
}

void ReadSettingsAgain() { zv::store::StoreLibrary_Init(); }

void FreshPostoffice(std::initializer_list<const char*> folders) {
  testsupport::FreshFolder(MailRoot() + "/P");
  for (const char* folder : folders) fs::create_directories(MailRoot() + "/P/" + folder);
}

std::string FreshFolder(std::string_view name) {
  return testsupport::FreshFolder(home().path("work/" + std::string(name)));
}

void SetAgeSeconds(const std::string& path, long secondsAgo) {
  ASSERT_TRUE(testsupport::SetAge(path, secondsAgo)) << path;
}

}  // namespace storetest
