// The temporary installation of the option file tests.
#include "providers/tab/system_options/tests/sotd_test_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/sysutil.h"
#include "platform/registry.h"

namespace sotdtest {
namespace {

namespace fs = std::filesystem;

std::string& homeFolder() {
  static std::string folder;
  return folder;
}

struct EnvironmentFirst {
  EnvironmentFirst() {
    char pattern[] = "/tmp/option-file-tests-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    homeFolder() = pattern;
    ::setenv("ZELVANE_HOME", pattern, 1);
    ::setenv("ZELVANE_REGISTRY", (homeFolder() + "/registry").c_str(), 1);
    ::setenv("ZELVANE_RUN_DIR", (homeFolder() + "/run").c_str(), 1);
    ::setenv("ZELVANE_EVENT_LOG", (homeFolder() + "/logs/events.log").c_str(), 1);
  }
} environmentFirst;

class Installation : public ::testing::Environment {
 public:
  void SetUp() override {
    fs::create_directories(ConfigDirectory());
    fs::create_directories(homeFolder() + "/logs");
    fs::create_directories(homeFolder() + "/run");
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", ConfigDirectory());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(homeFolder(), ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const installation = ::testing::AddGlobalTestEnvironment(new Installation);

}  // namespace

std::string HomeDirectory() { return homeFolder(); }
std::string ConfigDirectory() { return homeFolder() + "/config"; }
std::string ConfigFile(const std::string& relative) { return ConfigDirectory() + "/" + relative; }

void ClearConfiguration() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(ConfigDirectory(), ignored)) fs::remove_all(entry.path(), ignored);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) { return fs::exists(path); }

void MakeFolder(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> ConfigListing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(ConfigDirectory()))
    names.push_back(fs::relative(entry.path(), ConfigDirectory()).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sotdtest
