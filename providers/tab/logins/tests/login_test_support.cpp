// Loading ZVAIAUTD.so and setting up its configuration for the tests.
#include "providers/tab/logins/tests/login_test_support.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/scrambler.h"

#include "platform/registry.h"
#include "providers/tab/tests/tab_test_home.h"

namespace logintest {

namespace {

template <typename Function>
void bind(void* handle, Function& function, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "ZVAIAUTD.so has no export %s\n", name);
    std::abort();
  }
  function = reinterpret_cast<Function>(symbol);
}

template <size_t N>
void put(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

LoginBackend load() {
  LoginBackend backend;
  backend.handle = ::dlopen(ZV_APP_DIR "/ZVAIAUTD.so", RTLD_NOW | RTLD_LOCAL);
  if (backend.handle == nullptr) {
    std::fprintf(stderr, "cannot load ZVAIAUTD.so: %s\n", ::dlerror());
    std::abort();
  }
  bind(backend.handle, backend.LoginAdd, "LoginAdd");
  bind(backend.handle, backend.LoginRemove, "LoginRemove");
  bind(backend.handle, backend.LoginEdit, "LoginEdit");
  bind(backend.handle, backend.LoginGet, "LoginGet");
  bind(backend.handle, backend.LoginFindFirst, "LoginFindFirst");
  bind(backend.handle, backend.LoginFindNext, "LoginFindNext");
  return backend;
}

}  // namespace

const LoginBackend& LoginBackend::get() {
  static LoginBackend backend = load();
  return backend;
}

LoginRecord Login(const char* userName, const char* password, const char* account, int32_t status,
                  const char* rights, const char* description) {
  LoginRecord record{};
  put(record.UserName, userName);
  record.Status = status;
  put(record.Password, password);
  put(record.Account, account);
  put(record.Rights, rights);
  put(record.Description, description);
  return record;
}

std::string Text(const char* field) { return field; }

void UseEncryptionKey(int32_t seed) {
  zv::reg::setString(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                     zv::scrambler::kEncryptionKeyValue, std::to_string(seed));
}

void RemoveEncryptionKey() {
  zv::reg::deleteValue(zv::reg::Hive::LocalMachine, zv::scrambler::kAuthenticationKey,
                       zv::scrambler::kEncryptionKeyValue);
}

std::string Scrambled(std::string_view password) { return zv::scrambler::scramble(password, kSeed); }

std::string AuthTable() { return tabtest::ReadBytes(tabtest::ConfigFile("AUTH.TAB")); }
void PlantAuthTable(std::string_view bytes) { tabtest::WriteBytes(tabtest::ConfigFile("AUTH.TAB"), bytes); }

void WriteOptions(std::string_view relative, std::initializer_list<std::pair<const char*, const char*>> options) {
  std::string path = tabtest::ConfigFile(relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string text = "[General]\r\n";
  for (const auto& [name, value] : options) text += std::string(name) + "=" + value + "\r\n";
  tabtest::WriteBytes(path, text);
}

}  // namespace logintest
