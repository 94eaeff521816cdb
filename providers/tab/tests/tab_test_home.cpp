// The temporary installation of the table tests.
#include "providers/tab/tests/tab_test_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/sysutil.h"
#include "platform/eventlog.h"
#include "platform/registry.h"

namespace tabtest {

namespace {

namespace fs = std::filesystem;

std::string& homeFolder() {
  static std::string folder;
  return folder;
}

// Runs during static initialisation, before any code can read the variables.
struct EnvironmentFirst {
  EnvironmentFirst() {
    char pattern[] = "/tmp/tab-tests-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) std::abort();
    homeFolder() = made;
    ::setenv("ZELVANE_HOME", made, 1);
    ::setenv("ZELVANE_REGISTRY", (homeFolder() + "/registry").c_str(), 1);
    ::setenv("ZELVANE_RUN_DIR", (homeFolder() + "/run").c_str(), 1);
    ::setenv("ZELVANE_EVENT_LOG", (homeFolder() + "/logs/events.log").c_str(), 1);
  }
} environmentFirst;

const char* kTimeoutNames[] = {"Read Wait Timeout",   "Read Deadlock Timeout",  "Backup Rollover Frequency",
                               "Apply Timeout",       "Write Wait Timeout",     "Write Deadlock Timeout",
                               "UnBlock Timeout"};

class TabTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    fs::create_directories(ConfigDirectory());
    fs::create_directories(homeFolder() + "/logs");
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", ConfigDirectory());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(homeFolder(), ignored);
  }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TabTestEnvironment);

}  // namespace

std::string HomeDirectory() { return homeFolder(); }
std::string ConfigDirectory() { return homeFolder() + "/config"; }

std::string ConfigFile(std::string_view relative) {
  std::string path = ConfigDirectory() + "/" + std::string(relative);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

void ResetConfiguration() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(ConfigDirectory(), ignored)) fs::remove_all(entry.path(), ignored);
  for (const char* name : kTimeoutNames)
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Providers", name);
}

void SetTimeout(const char* valueName, uint32_t seconds) {
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Providers", valueName, seconds));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void SetAge(const std::string& path, time_t secondsAgo) {
  timeval times[2];
  ::gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= secondsAgo;
  times[1] = times[0];
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

int CountEvents(std::string_view text) {
  int count = 0;
  for (const auto& event : zv::eventlog::readEvents())
    if (event.strings.size() >= 2 && event.strings[1] == text) ++count;
  return count;
}

std::optional<zv::eventlog::Event> LastEvent(std::string_view text) {
  std::optional<zv::eventlog::Event> last;
  for (auto& event : zv::eventlog::readEvents())
    if (event.strings.size() >= 2 && event.strings[1] == text) last = std::move(event);
  return last;
}

int CountEventsStartingWith(std::string_view prefix) {
  int count = 0;
  for (const auto& event : zv::eventlog::readEvents())
    if (event.strings.size() >= 2 && event.strings[1].starts_with(prefix)) ++count;
  return count;
}

}  // namespace tabtest
