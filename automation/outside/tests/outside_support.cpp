// The outside class tests' installation.
#include "automation/outside/tests/outside_support.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/automation/json_text.h"
#include "platform/registry.h"
#include "testsupport/files.h"

namespace outsidetest {
namespace {

using zv::automation::Json;
using zv::reg::Hive;

constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";
// Raised before use, so the first installation gets folder outside-1, the second outside-2, and no
// two in one process share tables or mail.
int installations = 0;

// The temporary installation exists before any test or suite code runs.
const std::string& kInstallation = automationtest::installation();

// One provider area: key is the registry path below the root key, dll the library that serves the
// area's tab-delimited tables.
struct Area {
  const char* key;
  const char* dll;
};
constexpr Area kAreas[] = {
    {"Providers\\System", "ZVAISOTD.DLL"},
    {"Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL"},
    {"Providers\\Authentication", "ZVAIAUTD.DLL"},
    {"Providers\\Address Map", "ZVAIAMTD.DLL"},
    {"Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL"},
    {"Providers\\Server", "ZVAISVTD.DLL"},
    {"Providers\\Directory", "ZVAIDPTD.DLL"},
    {"Services\\POP\\Providers\\Configuration", "ZVAIPSTD.DLL"},
    {"Connectors\\POP\\Providers\\Configuration", "ZVAIPCTD.DLL"},
};

// An empty relative path means the root key itself; otherwise it is joined with one backslash, so
// "Connectors\SF" becomes SOFTWARE\Zelvane\Zelvane\Connectors\SF. A failed write is reported, but
// the set-up goes on.
void setString(const std::string& relative, const char* name, const std::string& value) {
  std::string key = relative.empty() ? std::string(kRootKey) : std::string(kRootKey) + "\\" + relative;
  EXPECT_TRUE(zv::reg::setString(Hive::LocalMachine, key, name, value));
}

}  // namespace

void registerOutsideClasses() {
  automationtest::useApplicationDirectory(ZV_APP_DIR);
  // The static makes the loading and registering run once per process. A failure is remembered
  // too, so every later call reports it again at the assertion below instead of retrying.
  static const bool done = [] {
    for (const char* component : {"ZVAOSO", "ZVAOAM", "ZVAOAU", "ZVAOSV", "ZVAODP", "ZVAOSP", "ZVAORA", "ZVAOPS", "ZVAOPC"}) {
      std::string file = std::string(ZV_APP_DIR) + "/" + component + ".so";
      // RTLD_NOW resolves every symbol here, so a component with a missing dependency fails at
      // load with dlerror's text and not in the middle of a later test.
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

OutsideInstallation::OutsideInstallation(Environment environment) {
  registerOutsideClasses();
  folder_ = automationtest::installation() + "/outside-" + std::to_string(++installations);
  for (const char* sub : {"config", "mail", "queues", "badmail", "quarantine", "adminlogs"})
    testsupport::MakeFolder(folder_ + "/" + sub);
  setString("", "Configuration Directory", path("config"));
  setString("", "Mail Root", path("mail"));
  setString("Connectors\\SF", "Mail Root Directory", path("mail"));
  setString("CONNECTORS", "Connector Root Directory", path("queues"));
  setString("", "Bad Mail Directory", path("badmail"));
  setString("", "Quarantine Directory", path("quarantine"));
  setString("Services\\Administration", "Debug Log File Directory", path("adminlogs"));
  for (const Area& area : kAreas) {
    // The provider's name is also the name of the subkey that holds its DLL, so both lines must
    // use the same text.
    setString(area.key, "Current Provider", "Tab Delimited");
    setString(std::string(area.key) + "\\Tab Delimited", "Provider DLL", area.dll);
  }
  // Created last, so that the folders and registry values are in place before any script call.
  host_ = std::make_unique<ScriptHost>(std::move(environment));
}

// Sets only the properties named in the JSON; the others keep what an earlier call or search left
// in them. Text that is not a JSON object ends the call before anything is set.
void putAll(ScriptHost& host, int64_t object, const std::string& propertiesJson) {
  auto parsed = zv::automation::parseJson(propertiesJson);
  ASSERT_TRUE(parsed && parsed->kind == Json::Kind::Object) << propertiesJson;
  for (const auto& [name, value] : parsed->members) {
    // put takes JSON text, so each parsed value is written back as JSON: -1 stays a number and ""
    // stays a string.
    Json reply = host.put(object, name, zv::automation::writeJson(value));
    EXPECT_EQ(reply.member("error"), nullptr) << name << ": " << zv::automation::writeJson(reply);
  }
}

int64_t createWith(ScriptHost& host, const std::string& progId, const std::string& propertiesJson) {
  int64_t object = host.create(progId);
  EXPECT_GT(object, 0) << progId;
  putAll(host, object, propertiesJson);
  return object;
}

int64_t callNumber(ScriptHost& host, int64_t object, const std::string& method, const std::string& argsJson) {
  return resultNumber(host.call(object, method, argsJson));
}

std::string getText(ScriptHost& host, int64_t object, const std::string& property) {
  return resultText(host.get(object, property));
}

int64_t getNumber(ScriptHost& host, int64_t object, const std::string& property) {
  return resultNumber(host.get(object, property));
}

void withRegistry(const std::string& registry, const std::function<void()>& body) {
  // Copied into a string because the setenv below may invalidate the pointer getenv returned. The
  // variable must already be set.
  std::string own = getenv("ZELVANE_REGISTRY");
  setenv("ZELVANE_REGISTRY", registry.c_str(), 1);
  body();
  setenv("ZELVANE_REGISTRY", own.c_str(), 1);
}

void writeHostEntry(const std::string& name, int port, const std::string& credentials) {
  std::string key = "Software\\Zelvane\\Zelvane\\Administration\\Hosts\\" + name;
  EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Address", "127.0.0.1"));
  EXPECT_TRUE(zv::reg::setDword(Hive::CurrentUser, key, "Port", static_cast<uint32_t>(port)));
  // Without credentials the value is not written at all, rather than stored as empty text.
  if (!credentials.empty()) {
    EXPECT_TRUE(zv::reg::setString(Hive::CurrentUser, key, "Credentials", credentials));
  }
}

}  // namespace outsidetest
