// The binding to ZVAISO: one module handle and one GetOption pointer for the
// process, filled on first use under a lock.
#include "store/option_provider.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/loader.h"
#include "store/store_settings.h"

namespace zv::store {
namespace {

using GetOptionExport = int (*)(int scope, char* query, char* valueName, char* value);

struct Binding {
  std::mutex lock;
  zv::loader::LibraryHandle library = nullptr;
  GetOptionExport getOption = nullptr;
};

Binding& binding() {
  static Binding* instance = new Binding;
  return *instance;
}

void copyBounded(char* out, const char* text) {
  size_t length = text ? strnlen(text, kOptionValueSize - 1) : 0;
  if (length) memcpy(out, text, length);
  out[length] = '\0';
}

// The export, loading the library when it is not loaded yet. A library
// without the export stays loaded and gives null for good.
GetOptionExport resolveGetOption() {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  if (!b.library) {
    b.library = zv::loader::load("ZVAISO.DLL", ApplicationDirectory());
    if (!b.library) return nullptr;
    b.getOption = reinterpret_cast<GetOptionExport>(zv::loader::symbol(b.library, "GetOption"));
  }
  return b.getOption;
}

}  // namespace

int GetProviderOption(int scope, const char* query, const char* optionName, char* value) {
  if (!value) return 0;
  value[0] = '\0';
  GetOptionExport getOption = resolveGetOption();
  if (!getOption) return 0;
  // The export takes writable texts: it gets copies, never the caller's.
  char queryCopy[kOptionValueSize];
  char nameCopy[kOptionValueSize];
  copyBounded(queryCopy, query);
  copyBounded(nameCopy, optionName);
  int result = getOption(scope, queryCopy, nameCopy, value);
  value[kOptionValueSize - 1] = '\0';
  return result;
}

long GetProviderOptionNumber(int scope, const char* query, const char* optionName) {
  char value[kOptionValueSize];
  GetProviderOption(scope, query, optionName, value);
  return strtol(value, nullptr, 10);
}

int FreeOptionProvider() {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  if (b.library) zv::loader::unload(b.library);
  b.library = nullptr;
  b.getOption = nullptr;
  return 1;
}

void* LoadedOptionProvider() {
  Binding& b = binding();
  std::lock_guard<std::mutex> guard(b.lock);
  return b.library;
}

}  // namespace zv::store
