// The temporary installation of the option file tests.
#include "providers/tab/system_options/tests/sotd_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/registry_access.h"
#include "platform/registry.h"
#include "testsupport/temp_home.h"

namespace sotdtest {
namespace {

namespace fs = std::filesystem;

// Builds the temporary home on the first call of home() and hands out paths below it. Being a
// function's static, it exists in time for whichever initialiser asks first, and homeFirst forces
// that call before main. The registry value follows later, from the environment's SetUp, which
// googletest runs before the first test.
testsupport::TempHome& home() {
  static testsupport::TempHome folder("option-file-tests", {"registry", "run", "logs", "config"});
  return folder;
}

// During static initialisation, before any code can read the variables.
[[maybe_unused]] const bool homeFirst = (home(), true);

class Installation : public ::testing::Environment {
 public:
  void SetUp() override {
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", ConfigDirectory());
  }
};

// googletest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] ::testing::Environment* const installation = ::testing::AddGlobalTestEnvironment(new Installation);

}  // namespace

std::string HomeDirectory() { return home().root(); }
std::string ConfigDirectory() { return home().path("config"); }
std::string ConfigFile(const std::string& relative) { return ConfigDirectory() + "/" + relative; }

void ClearConfiguration() {
  std::error_code ignored;
  // Removes the entries but keeps config/ itself, which the registry value goes on naming.
  for (const auto& entry : fs::directory_iterator(ConfigDirectory(), ignored)) fs::remove_all(entry.path(), ignored);
}

bool Exists(const std::string& path) { return fs::exists(path); }

std::vector<std::string> ConfigListing() { return testsupport::ListBelow(ConfigDirectory()); }

}  // namespace sotdtest
