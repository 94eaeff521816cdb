// The console module tests' installation.
#include "admin/console/tests/console_test_home.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/files.h"
#include "testsupport/temp_home.h"

namespace consoletest {
namespace {

using zv::reg::Hive;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

// The folder is built on the first call, so code running during static initialisation can use it
// whatever the order of the source files. Being a static, it lasts until the process ends.
testsupport::TempHome& installation() {
  static testsupport::TempHome folder("console-modules", {"registry", "run", "logs", "config", "mail"});
  return folder;
}
// Made before any test runs.
const testsupport::TempHome& kInstallation = installation();

// The static runs the registration once and keeps its outcome, so after a failure every later call
// fails the assertion again without another attempt.
void registerClasses() {
  static const bool done = [] {
    for (const char* component : {"ZVAOSO", "ZVAOAM", "ZVAODP", "ZVAOPO", "ZVAOAU", "ZVAOSM"}) {
      std::string file = std::string(ZV_APP_DIR) + "/" + component + ".so";
      // The handles are not closed, so the libraries stay loaded for the whole run. RTLD_LOCAL
      // keeps their symbols apart, and DllRegisterServer is looked up by handle because each
      // library is expected to export that same name.
      void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
      EXPECT_NE(library, nullptr) << dlerror();
      if (library == nullptr) return false;
      auto registerServer = reinterpret_cast<int32_t (*)()>(dlsym(library, "DllRegisterServer"));
      if (registerServer == nullptr || registerServer() != 0) return false;
    }
    return true;
  }();
  ASSERT_TRUE(done);
}

}  // namespace

const std::string& home() { return installation().root(); }

// Called before each test, it writes the directories and providers anew, which undoes changes to
// these values only; other settings are left as they are.
void useInstallation() {
  registerClasses();
  // An empty relative path means the root key itself and avoids a trailing backslash.
  auto set = [](const std::string& relative, const char* name, const std::string& value) {
    std::string key = relative.empty() ? std::string(kRootKey) : std::string(kRootKey) + "\\" + relative;
    EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value));
  };
  set("", "Application Directory", ZV_APP_DIR);
  set("", "Configuration Directory", installation().path("config"));
  set("Connectors\\SF", "Mail Root Directory", installation().path("mail"));
  // Each area takes two values: "Current Provider" names a subkey, and that subkey holds the
  // provider's DLL.
  for (const auto& [area, dll] : std::vector<std::pair<std::string, std::string>>{
           {"Providers\\System", "ZVAISOTD.DLL"},
           {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
           {"Providers\\Address Map", "ZVAIAMTD.DLL"},
           {"Providers\\Directory", "ZVAIDPTD.DLL"},
           {"Providers\\Authentication", "ZVAIAUTD.DLL"},
           {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"}}) {
    set(area, "Current Provider", "Tab Delimited");
    set(area + "\\Tab Delimited", "Provider DLL", dll);
  }
}

// The library name is read before the key is deleted, since the destructor needs it to restore the
// class. An empty string records that no class was registered.
WithoutClass::WithoutClass(std::string progId) : progId_(std::move(progId)) {
  const std::string key = "SOFTWARE\\Classes\\" + progId_;
  library_ = zv::reg::getString(Hive::LocalMachine, key, "Library").value_or("");
  zv::reg::deleteKey(Hive::LocalMachine, key);
}

WithoutClass::~WithoutClass() {
  if (!library_.empty()) zv::reg::setString(Hive::LocalMachine, "SOFTWARE\\Classes\\" + progId_, "Library", library_);
}

// The returned function keeps a pointer to this recorder, so the recorder must outlive every
// module that was given it.
zv::console::ShowMessage MessageRecorder::sink() {
  return [this](const std::string& text, const std::string& title, zv::console::MessageIcon icon) {
    shown_.push_back({text, title, icon});
  };
}

}  // namespace consoletest
