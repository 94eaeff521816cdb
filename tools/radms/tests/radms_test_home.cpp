// The zvradms tests' installations.
#include "tools/radms/tests/radms_test_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/registry.h"
#include "tools/radms/radms_credentials.h"
#include "tools/radms/radms_settings.h"

namespace radmstest {
namespace {

namespace fs = std::filesystem;

std::string makeRoot() {
  std::string pattern = (fs::temp_directory_path() / "radms-tests-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  std::string own = pattern + "/own";
  fs::create_directories(own + "/registry");
  fs::create_directories(own + "/run");
  fs::create_directories(own + "/logs");
  fs::create_directories(own + "/config");
  setenv("ZELVANE_HOME", own.c_str(), 1);
  setenv("ZELVANE_REGISTRY", (own + "/registry").c_str(), 1);
  setenv("ZELVANE_RUN_DIR", (own + "/run").c_str(), 1);
  setenv("ZELVANE_EVENT_LOG", (own + "/logs/events.log").c_str(), 1);
  return pattern;
}

class RemoveTestRoot : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(testRoot(), ignored);
  }
};

[[maybe_unused]] const bool registered = (testRoot(), ::testing::AddGlobalTestEnvironment(new RemoveTestRoot), true);

}  // namespace

const std::string& testRoot() {
  static const std::string root = makeRoot();
  return root;
}

std::string freshInstallation(const std::string& name) {
  std::string home = testRoot() + "/" + name;
  std::error_code ignored;
  fs::remove_all(home, ignored);
  for (const char* folder : {"registry", "config", "run", "logs"}) fs::create_directories(home + "/" + folder);
  return home;
}

void configureHost(const std::string& home) {
  // The registry of another installation: point this process at it while
  // writing, then back.
  std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", (home + "/registry").c_str(), 1);
  using zv::reg::Hive;
  const std::string root = "SOFTWARE\\Zelvane\\Zelvane";
  const std::string area = root + "\\Connectors\\SF\\Providers\\Configuration";
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, root, "Application Directory", ZV_APP_DIR));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, root, "Configuration Directory", home + "/config"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area, "Current Provider", "Tab Delimited"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, area + "\\Tab Delimited", "Provider DLL", "ZVAIPOTD.DLL"));
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, zv::radms::kAgentKey, "Credentials Digest",
                                 zv::radms::credentialsDigest(kCredentials)));
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

}  // namespace radmstest
