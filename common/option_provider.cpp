// One binding per copy of the common runtime. Calls into the library run
// under a shared lock, so an Unload waits for them to return.
#include "common/option_provider.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::options {
namespace {

using OptionCall = int (*)(int scope, char* query, char* valueName, char* value);

struct Binding {
  std::shared_mutex lock;
  zv::loader::LibraryHandle library = nullptr;
  OptionCall getOption = nullptr;
  // SetOption is looked up on its first use only: a failed look-up leaves
  // per-thread loader state that keeps the calling library loaded.
  OptionCall setOption = nullptr;
  bool setOptionLooked = false;
};

// Never destroyed: a library's detach may run after its static objects are
// gone. In static storage, not on the heap: a library that is unloaded
// leaves nothing behind.
Binding& binding() {
  alignas(Binding) static unsigned char storage[sizeof(Binding)];
  static Binding* instance = new (storage) Binding;
  return *instance;
}

// Under the exclusive lock.
void bindLocked(Binding& b) {
  if (b.library) return;
  const std::string applicationDirectory = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (applicationDirectory.empty()) return;
  b.library = zv::loader::load(zv::path::join(zv::path::toNative(applicationDirectory), "ZVAISO.DLL"));
  if (!b.library) return;
  b.getOption = reinterpret_cast<OptionCall>(zv::loader::symbol(b.library, "GetOption"));
}

// The shared lock on a bound (or, failing that, unbindable) binding.
std::shared_lock<std::shared_mutex> boundShared(Binding& b) {
  std::shared_lock shared(b.lock);
  if (b.library) return shared;
  shared.unlock();
  {
    std::unique_lock exclusive(b.lock);
    bindLocked(b);
  }
  shared.lock();
  return shared;
}

// The export takes writable texts of kValueSize bytes: it gets copies.
bool intoBuffer(char (&buffer)[kValueSize], std::string_view text) {
  if (text.size() >= kValueSize) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

}  // namespace

bool Load() {
  Binding& b = binding();
  std::unique_lock exclusive(b.lock);
  bindLocked(b);
  return b.library != nullptr;
}

void Unload() {
  Binding& b = binding();
  std::unique_lock exclusive(b.lock);
  if (b.library) zv::loader::unload(b.library);
  b.library = nullptr;
  b.getOption = nullptr;
  b.setOption = nullptr;
  b.setOptionLooked = false;
}

void* LoadedLibrary() {
  Binding& b = binding();
  std::shared_lock shared(b.lock);
  return b.library;
}

bool CanGetOptions() {
  Binding& b = binding();
  auto shared = boundShared(b);
  return b.getOption != nullptr;
}

int GetOption(Scope scope, std::string_view query, std::string_view name, std::span<char> value) {
  if (value.empty()) return 0;
  value[0] = '\0';
  char queryBuffer[kValueSize], nameBuffer[kValueSize], answer[kValueSize] = "";
  if (!intoBuffer(queryBuffer, query) || !intoBuffer(nameBuffer, name)) return 0;
  int result;
  {
    Binding& b = binding();
    auto shared = boundShared(b);
    if (!b.getOption) return 0;
    result = b.getOption(static_cast<int>(scope), queryBuffer, nameBuffer, answer);
  }
  answer[kValueSize - 1] = '\0';
  size_t length = std::min(std::strlen(answer), value.size() - 1);
  std::memcpy(value.data(), answer, length);
  value[length] = '\0';
  return result;
}

std::optional<std::string> GetOption(Scope scope, std::string_view query, std::string_view name) {
  char value[kValueSize];
  if (GetOption(scope, query, name, value) != 1) return std::nullopt;
  return std::string(value);
}

long GetOptionNumber(Scope scope, std::string_view query, std::string_view name) {
  char value[kValueSize];
  GetOption(scope, query, name, value);
  return std::strtol(value, nullptr, 10);
}

bool SetOption(Scope scope, std::string_view query, std::string_view name, std::string_view value) {
  char queryBuffer[kValueSize], nameBuffer[kValueSize], valueBuffer[kValueSize];
  if (!intoBuffer(queryBuffer, query) || !intoBuffer(nameBuffer, name) || !intoBuffer(valueBuffer, value))
    return false;
  Binding& b = binding();
  std::shared_lock shared(b.lock);
  if (!b.library || !b.setOptionLooked) {
    shared.unlock();
    {
      std::unique_lock exclusive(b.lock);
      bindLocked(b);
      if (b.library && !b.setOptionLooked) {
        b.setOption = reinterpret_cast<OptionCall>(zv::loader::symbol(b.library, "SetOption"));
        b.setOptionLooked = true;
      }
    }
    shared.lock();
  }
  return b.setOption && b.setOption(static_cast<int>(scope), queryBuffer, nameBuffer, valueBuffer) == 1;
}

}  // namespace zv::options
