// Points the installation at a temporary folder before the first test.
#include "common/tests/test_home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace common_test {
namespace {

std::string makeRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "common-tests-XXXXXX").string();
  if (!mkdtemp(pattern.data())) abort();
  setenv("ZELVANE_HOME", pattern.c_str(), 1);
  setenv("ZELVANE_REGISTRY", (pattern + "/registry").c_str(), 1);
  setenv("ZELVANE_RUN_DIR", (pattern + "/run").c_str(), 1);
  setenv("ZELVANE_EVENT_LOG", (pattern + "/logs/events.log").c_str(), 1);
  std::filesystem::create_directories(pattern + "/registry");
  std::filesystem::create_directories(pattern + "/run");
  std::filesystem::create_directories(pattern + "/logs");
  return pattern;
}

class RemoveTestRoot : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(testRoot(), ignored);
  }
};

[[maybe_unused]] const bool registered = (testRoot(), ::testing::AddGlobalTestEnvironment(new RemoveTestRoot), true);

}  // namespace

const std::string& testRoot() {
  static const std::string root = makeRoot();
  return root;
}

std::string freshFolder(const std::string& name) {
  std::string folder = testRoot() + "/" + name;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace common_test
