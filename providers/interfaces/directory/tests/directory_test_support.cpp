// The directory tests' installation, sink log and loaded front.
#include "providers/interfaces/directory/tests/directory_test_support.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/registry_access.h"
#include "platform/registry.h"

namespace directorytest {

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

std::string home() { return getenv("ZELVANE_HOME"); }

void link(const std::string& from, const std::string& folder) {
  if (!fs::exists(from)) return;  // a library this test program does not use
  fs::create_symlink(from, folder + "/" + fs::path(from).filename().string());
}

template <class Function>
void bind(void* library, Function& function, const char* name) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  EXPECT_NE(function, nullptr) << name;
}

}  // namespace

std::string ApplicationDirectory() { return home() + "/app"; }

std::string ConfigFile(const std::string& relative) { return home() + "/config/" + relative; }

void MakeInstallation(const InstallationOptions& options) {
  std::string app = ApplicationDirectory();
  fs::create_directories(app);
  for (const char* library : {"ZVAIDP.so", "ZVAIDPTD.so", "ZVAIAM.so", "ZVAIAMTD.so"})
    link(std::string(ZV_APP_DIR) + "/" + library, app);
  for (const char* library : {"vcfprobesink.so", "ldapprobesink.so"})
    link(std::string(ZV_DIRECTORY_FAKES_DIR) + "/" + library, app);
  if (options.optionsProvider) {
    link(std::string(ZV_DIRECTORY_FAKES_DIR) + "/ZVAISO.so", app);
    std::string file = home() + "/options.txt";
    std::ofstream out(file);
    for (const auto& line : options.options) out << line << "\n";
    setenv("FAKE_OPTIONS_FILE", file.c_str(), 1);
  }
  fs::create_directories(ConfigFile("POSTOFFICES/Main"));
  setenv("PROBE_SINK_LOG", (home() + "/sink-calls.log").c_str(), 1);

  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Application Directory", app));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, ZV_ROOT_KEY, "Configuration Directory", home() + "/config"));
  const std::string directoryArea = ZV_ROOT_KEY "\\Providers\\Directory";
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, directoryArea, "Current Provider", "Tab Delimited"));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, directoryArea + "\\Tab Delimited", "Provider DLL", "ZVAIDPTD.DLL"));
  const std::string sinks = directoryArea + "\\Sinks";
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, sinks, "Sinks Enabled", options.sinksEnabled ? 1 : 0));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, sinks + "\\VCF", "Library", "vcfprobesink.DLL"));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, sinks + "\\LDAP", "Library", "ldapprobesink.DLL"));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, sinks + "\\LDAP", "Status", 1));
  // Switched off: never registered.
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, sinks + "\\OFF", "Library", "vcfprobesink.DLL"));
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, sinks + "\\OFF", "Status", 0));
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<SinkCall> SinkCalls() {
  std::vector<SinkCall> calls;
  std::ifstream in(home() + "/sink-calls.log");
  std::string line;
  while (std::getline(in, line)) {
    SinkCall call;
    std::string* parts[] = {&call.scheme, &call.entryPoint, &call.first, &call.second};
    size_t start = 0;
    for (size_t i = 0; i < 4; ++i) {
      size_t tab = i < 3 ? line.find('\t', start) : std::string::npos;
      *parts[i] = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    calls.push_back(call);
  }
  return calls;
}

std::vector<SinkCall> SinkCallsOf(const std::string& entryPoint) {
  std::vector<SinkCall> calls;
  for (auto& call : SinkCalls())
    if (call.entryPoint == entryPoint) calls.push_back(call);
  return calls;
}

void ForgetSinkCalls() { ::unlink((home() + "/sink-calls.log").c_str()); }

DirectoryApi DirectoryApi::Load() {
  DirectoryApi api;
  api.library = dlopen((ApplicationDirectory() + "/ZVAIDP.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(api.library, nullptr) << dlerror();
  if (api.library == nullptr) return api;
#define ZV_BIND(name) bind(api.library, api.name, #name)
  ZV_BIND(DirectoryAdd); ZV_BIND(DirectoryGet); ZV_BIND(DirectoryEdit); ZV_BIND(DirectoryRemove);
  ZV_BIND(DirectoryFindFirst); ZV_BIND(DirectoryFindNext); ZV_BIND(DirectoryFindClose); ZV_BIND(SetPosition);
  ZV_BIND(GetLength); ZV_BIND(DirectoryGetLastError); ZV_BIND(SetCurrentHost);
  ZV_BIND(Directory_ClearFilter); ZV_BIND(Directory_SetFilterProperty); ZV_BIND(Directory_GetFilterProperty);
  ZV_BIND(Directory_FindFirstEntry); ZV_BIND(Directory_FindNextEntry); ZV_BIND(Directory_GetEntry);
  ZV_BIND(Directory_SelectEntry); ZV_BIND(Directory_OpenEntry); ZV_BIND(Directory_CloseEntry);
  ZV_BIND(Directory_CreateEntry); ZV_BIND(Directory_DeleteEntry); ZV_BIND(DirectoryEntry_Clear);
  ZV_BIND(DirectoryEntry_SetProperty); ZV_BIND(DirectoryEntry_GetProperty); ZV_BIND(DirectoryEntry_FreeProperty);
  ZV_BIND(DirectoryEntry_Commit); ZV_BIND(Directory_SinkFindFirstEntry); ZV_BIND(Directory_SinkFindNextEntry);
  ZV_BIND(Directory_SinkFindClose); ZV_BIND(Generate_DirectoryLocatorID); ZV_BIND(GetPropertyType);
#undef ZV_BIND
  return api;
}

std::string DirectoryApi::property(const char* locator, const char* name, int* result, int32_t* length) const {
  void* value = nullptr;
  int32_t size = 0;
  int answer = DirectoryEntry_GetProperty(locator, name, &value, &size);
  if (result != nullptr) *result = answer;
  if (length != nullptr) *length = size;
  if (answer <= 0 || value == nullptr) return "<result " + std::to_string(answer) + ">";
  std::string text(static_cast<const char*>(value));
  DirectoryEntry_FreeProperty(value);
  return text;
}

DirectoryRecord Entry(const char* account, const char* id, const char* name, const char* mail, int32_t type,
                      const char* locator) {
  DirectoryRecord r{};
  snprintf(r.Account, sizeof r.Account, "%s", account);
  snprintf(r.DirectoryEntryID, sizeof r.DirectoryEntryID, "%s", id);
  snprintf(r.DisplayName, sizeof r.DisplayName, "%s", name);
  snprintf(r.MailAddress, sizeof r.MailAddress, "%s", mail);
  r.EntryType = type;
  snprintf(r.DirectoryLocatorID, sizeof r.DirectoryLocatorID, "%s", locator);
  return r;
}

}  // namespace directorytest
