// The temporary installation of the store tests.
#include "store/tests/store_test_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/sysutil.h"
#include "platform/registry.h"
#include "store/store_library.h"

namespace storetest {
namespace {

namespace fs = std::filesystem;

std::string& homeFolder() {
  static std::string folder;
  return folder;
}

// Runs during static initialisation, before any code can read the variables.
struct EnvironmentFirst {
  EnvironmentFirst() {
    char pattern[] = "/tmp/store-tests-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    homeFolder() = made;
    ::setenv("ZELVANE_HOME", made, 1);
    ::setenv("ZELVANE_REGISTRY", (homeFolder() + "/registry").c_str(), 1);
    ::setenv("ZELVANE_RUN_DIR", (homeFolder() + "/run").c_str(), 1);
    ::setenv("ZELVANE_EVENT_LOG", (homeFolder() + "/logs/events.log").c_str(), 1);
  }
} environmentFirst;

class StoreTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fs::create_directories(MailRoot());
    fs::create_directories(ConfigDirectory());
    fs::create_directories(EmptyAppDirectory());
    fs::create_directories(homeFolder() + "/logs");
    SetRootText("Mail Root", MailRoot());
    SetRootText("Configuration Directory", ConfigDirectory());
    SetRootText("Application Directory", EmptyAppDirectory());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(homeFolder(), ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new StoreTestEnvironment);

}  // namespace

std::string Home() { return homeFolder(); }
std::string MailRoot() { return homeFolder() + "/data/POSTOFFICES"; }
std::string ConfigDirectory() { return homeFolder() + "/config"; }
std::string EmptyAppDirectory() { return homeFolder() + "/app"; }
std::string AnsweringOptionsDirectory() { return std::string(ZV_STORE_FAKE_DIR) + "/answering"; }
std::string BareOptionsDirectory() { return std::string(ZV_STORE_FAKE_DIR) + "/bare"; }

void SetRootText(const char* name, std::string_view text) {
  ASSERT_TRUE(zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name, text));
  ReadSettingsAgain();
}

void SetRootNumber(const char* name, uint32_t value) {
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name, value));
  ReadSettingsAgain();
}

void DeleteRootValue(const char* name) {
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, name);
  ReadSettingsAgain();
}

void ReadSettingsAgain() { zv::store::StoreLibrary_Init(); }

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void FreshPostoffice(std::initializer_list<const char*> folders) {
  std::error_code ignored;
  fs::remove_all(MailRoot() + "/P", ignored);
  fs::create_directories(MailRoot() + "/P");
  for (const char* folder : folders) fs::create_directories(MailRoot() + "/P/" + folder);
}

std::string FreshFolder(std::string_view name) {
  std::string folder = homeFolder() + "/work/" + std::string(name);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder;
}

void SetAgeSeconds(const std::string& path, long secondsAgo) {
  timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

}  // namespace storetest
