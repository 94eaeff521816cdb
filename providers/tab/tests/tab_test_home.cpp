// The temporary installation of the table tests.
#include "providers/tab/tests/tab_test_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "common/registry_access.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace tabtest {

namespace {

namespace fs = std::filesystem;

// The folder is made on the first call and shared by later ones, so a static initialiser in
// another source file can call this before homeFirst has run.
testsupport::TempHome& home() {
  static testsupport::TempHome folder("tab-tests", {"registry", "run", "logs", "config"});
  return folder;
}

// During static initialisation, before any code can read the variables.
[[maybe_unused]] const bool homeFirst = (home(), true);

// Value names that ResetConfiguration deletes. A time-out set under a name missing from this list
// would carry over into the next test.
const char* kTimeoutNames[] = {"Read Wait Timeout",   "Read Deadlock Timeout",  "Backup Rollover Frequency",
                               "Apply Timeout",       "Write Wait Timeout",     "Write Deadlock Timeout",
                               "UnBlock Timeout"};

class TabTestEnvironment : public ::testing::Environment {
 public:
  // Runs after static initialisation and before the first test, so the temporary registry is in
  // place when this value is written.
  void SetUp() override {
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", ConfigDirectory());
  }
};

// GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new TabTestEnvironment);

}  // namespace

std::string HomeDirectory() { return home().root(); }
std::string ConfigDirectory() { return home().path("config"); }

// Accepts table names spelled with backslashes: "POSTOFFICES\Main" gives
// <config>/POSTOFFICES/Main. Letter case is kept.
std::string ConfigFile(std::string_view relative) {
  std::string path = ConfigDirectory() + "/" + std::string(relative);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// The config folder itself stays. If it cannot be listed, the loop has no entries and the values
// are still removed.
void ResetConfiguration() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(ConfigDirectory(), ignored)) fs::remove_all(entry.path(), ignored);
  for (const char* name : kTimeoutNames)
    zv::reg::deleteValue(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Providers", name);
}

// A failed assertion returns from this helper only; the calling test is marked failed but goes on.
void SetTimeout(const char* valueName, uint32_t seconds) {
  ASSERT_TRUE(zv::reg::setDword(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY "\\Providers", valueName, seconds));
}

void SetAge(const std::string& path, time_t secondsAgo) {
  ASSERT_TRUE(testsupport::SetAge(path, secondsAgo)) << path;
}

void* BuiltLibrary(const char* fileName) {
  static std::map<std::string, void*> loaded;
  // A reference into the map: a new name starts as null, and the assignment below fills the slot
  // for later calls.
  void*& library = loaded[fileName];
  if (library == nullptr) library = testsupport::OpenLibraryOrDie((std::string(ZV_APP_DIR) + "/" + fileName).c_str());
  return library;
}

void* FrontOver(const char* areaKey, const char* backendDll, const char* frontFile) {
  // The front reads its area when it is loaded: configured once, before that.
  static std::map<std::string, void*> fronts;
  // Keyed by the front's file alone, so the area and backend of the first call stay in force for
  // that front.
  void*& front = fronts[frontFile];
  if (front == nullptr) {
    zv::reg::setString(zv::reg::Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", ZV_APP_DIR);
    testsupport::SelectProvider(std::string(ZV_ROOT_KEY) + "\\" + areaKey, backendDll);
    front = BuiltLibrary(frontFile);
  }
  return front;
}

// Resetting the configuration does not clear the event log, so tests compare counts taken before
// and after an action.
int CountEvents(std::string_view text) {
  int count = 0;
  for (const auto& event : zv::eventlog::readEvents())
    if (event.strings.size() >= 2 && event.strings[1] == text) ++count;
  return count;
}

std::optional<zv::eventlog::Event> LastEvent(std::string_view text) {
  std::optional<zv::eventlog::Event> last;
  // Each match replaces the one before, leaving the last in log order, or no value when none
  // matches.
  for (auto& event : zv::eventlog::readEvents())
    if (event.strings.size() >= 2 && event.strings[1] == text) last = std::move(event);
  return last;
}

// For texts whose ending varies, such as a message continuing after a file's path.
int CountEventsStartingWith(std::string_view prefix) {
  int count = 0;
  for (const auto& event : zv::eventlog::readEvents())
    if (event.strings.size() >= 2 && event.strings[1].starts_with(prefix)) ++count;
  return count;
}

}  // namespace tabtest
