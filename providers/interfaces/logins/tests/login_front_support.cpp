// Child processes and installations for the login front tests.
#include "providers/interfaces/logins/tests/login_front_support.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testsupport/libraries.h"
#include "testsupport/temp_home.h"

namespace loginfronttest {

namespace {

namespace fs = std::filesystem;
using zv::reg::Hive;

constexpr char kRoot[] = "SOFTWARE\\Zelvane\\Zelvane";
constexpr char kAuthenticationKey[] = "SOFTWARE\\Zelvane\\Zelvane\\Providers\\Authentication";

// All installations live below one folder, removed after the run. Nothing
// in this process may touch a real installation: it has its own below
// "parent", set before anything reads the variables.
testsupport::TempHome& installationRoot() {
  static testsupport::TempHome root("login-front-tests", {});
  static const bool parentFirst =
      (testsupport::PointInstallationAt(root.path("parent"), root.path("parent/events.log")), true);
  (void)parentFirst;
  return root;
}

[[maybe_unused]] const bool rootFirst = (installationRoot(), true);

int childCount = 0;
std::string& home() {
  static std::string folder;
  return folder;
}
std::string applicationFolder() { return home() + "/app"; }

void useFreshInstallation(const std::string& folder) {
  home() = folder;
  fs::create_directories(folder + "/registry");
  fs::create_directories(folder + "/run");
  fs::create_directories(folder + "/logs");
  testsupport::PointInstallationAt(folder);
}

void link(const std::string& target, const std::string& name) {
  std::error_code error;
  fs::create_symlink(target, applicationFolder() + "/" + name, error);
  ASSERT_FALSE(error) << name << ": " << error.message();
}

void linkBuilt(const char* fileName) { link(std::string(ZV_APP_DIR) + "/" + fileName, fileName); }

void area(const char* areaKey, const char* dll) {
  ASSERT_TRUE(testsupport::SelectProvider(std::string(kRoot) + "\\" + areaKey, dll)) << areaKey;
}

template <typename Function>
Function exportOf(const char* library, const char* name) {
  // Already loaded by the front: the same copy, with the same state.
  void* handle = dlopen((applicationFolder() + "/" + library).c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << library << ": " << dlerror();
  void* function = handle ? dlsym(handle, name) : nullptr;
  EXPECT_NE(function, nullptr) << library << " " << name;
  return reinterpret_cast<Function>(function);
}

template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace

ChildOutcome RunInChild(const std::function<void()>& body) {
  const std::string folder = installationRoot().path("case" + std::to_string(++childCount));
  return testsupport::RunInChild(
      [&] {
        useFreshInstallation(folder);
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
      },
      folder + ".out");
}

void LayOutInstallation(Backend backend, std::initializer_list<const char*> postoffices) {
  fs::create_directories(applicationFolder());
  for (const char* library : {"ZVAIAU.so", "ZVAIPO.so", "ZVAIPOTD.so", "ZVAISO.so", "ZVAISOTD.so", "ZVAISM.so",
                              "ZVAISMTD.so", "ZVAIAM.so", "ZVAIAMTD.so"})
    linkBuilt(library);
  if (backend == Backend::Table)
    linkBuilt("ZVAIAUTD.so");
  else
    link(std::string(LOGIN_FAKES_DIR) + "/fakeloginbackend.so", "fakeloginbackend.so");

  std::string config = home() + "/config", mailRoot = home() + "/data/POSTOFFICES";
  for (const char* postoffice : postoffices) {
    fs::create_directories(config + "/POSTOFFICES/" + postoffice);
    fs::create_directories(mailRoot + "/" + postoffice + "/MAILROOT");
  }
  fs::create_directories(config);
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kRoot, "Application Directory", applicationFolder()));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kRoot, "Configuration Directory", config));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, std::string(kRoot) + "\\CONNECTORS\\SF", "Mail Root Directory",
                                 mailRoot));
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kAuthenticationKey, "Encryption Key", "424242"));
  area("Providers\\Authentication", backend == Backend::Table ? "ZVAIAUTD.DLL" : "fakeloginbackend.DLL");
  area("Providers\\System", "ZVAISOTD.DLL");
  area("Connectors\\SF\\Providers\\Configuration", "ZVAIPOTD.DLL");
  area("Connectors\\SMTP\\Providers\\Configuration", "ZVAISMTD.DLL");
  area("Providers\\Address Map", "ZVAIAMTD.DLL");
}

void SetAuthenticationValue(const char* name, uint32_t value) {
  ASSERT_TRUE(zv::reg::setDword(Hive::LocalMachine, kAuthenticationKey, name, value));
}

void SetAuthenticationText(const char* name, const char* text) {
  ASSERT_TRUE(zv::reg::setString(Hive::LocalMachine, kAuthenticationKey, name, text));
}

std::string ConfigFile(std::string_view relative) { return home() + "/config/" + std::string(relative); }

LoginFront LoadLoginFront() {
  LoginFront front{};
  front.LoginAdd = exportOf<int (*)(LoginRecord*)>("ZVAIAU.so", "LoginAdd");
  front.LoginEdit = exportOf<int (*)(LoginRecord*, LoginRecord*)>("ZVAIAU.so", "LoginEdit");
  front.LoginRemove = exportOf<int (*)(LoginRecord*)>("ZVAIAU.so", "LoginRemove");
  front.LoginGet = exportOf<int (*)(LoginRecord*)>("ZVAIAU.so", "LoginGet");
  front.LoginFailed = exportOf<int (*)(LoginRecord*)>("ZVAIAU.so", "LoginFailed");
  front.LoginFindFirst = exportOf<int (*)(LoginRecord*)>("ZVAIAU.so", "LoginFindFirst");
  front.LoginFindNext = exportOf<int (*)(LoginRecord*)>("ZVAIAU.so", "LoginFindNext");
  front.SetCurrentHost = exportOf<int (*)(const char*)>("ZVAIAU.so", "SetCurrentHost");
  return front;
}

Neighbours LoadNeighbours() {
  Neighbours neighbours{};
  neighbours.GetOption = exportOf<int (*)(int, char*, char*, char*)>("ZVAISO.so", "GetOption");
  neighbours.SetOption = exportOf<int (*)(int, char*, char*, char*)>("ZVAISO.so", "SetOption");
  neighbours.SMTPDomainAdd = exportOf<int (*)(SMTPDomainRecord*)>("ZVAISM.so", "SMTPDomainAdd");
  neighbours.AddressMapFindFirst = exportOf<int (*)(AddressMapRecord*)>("ZVAIAM.so", "AddressMapFindFirst");
  neighbours.AddressMapFindNext = exportOf<int (*)(AddressMapRecord*)>("ZVAIAM.so", "AddressMapFindNext");
  neighbours.MailboxGet = exportOf<int (*)(MailboxRecord*)>("ZVAIPO.so", "MailboxGet");
  return neighbours;
}

LoginRecord Login(const char* userName, const char* password, const char* account, int32_t status,
                  const char* rights) {
  LoginRecord record{};
  put(record.UserName, userName);
  record.Status = status;
  put(record.Password, password);
  put(record.Account, account);
  put(record.Rights, rights);
  return record;
}

std::string Text(const char* field) { return field; }

std::string Option(const Neighbours& neighbours, int scope, const char* query, const char* name) {
  char queryBuffer[1024], nameBuffer[1024], value[1024] = "";
  put(queryBuffer, query);
  put(nameBuffer, name);
  return neighbours.GetOption(scope, queryBuffer, nameBuffer, value) == 1 ? std::string(value) : std::string();
}

void PutOption(const Neighbours& neighbours, int scope, const char* query, const char* name, const std::string& value) {
  char queryBuffer[1024], nameBuffer[1024], valueBuffer[1024];
  put(queryBuffer, query);
  put(nameBuffer, name);
  put(valueBuffer, value.c_str());
  ASSERT_EQ(neighbours.SetOption(scope, queryBuffer, nameBuffer, valueBuffer), 1) << name;
}

}  // namespace loginfronttest
