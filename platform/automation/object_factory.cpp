// ProgID look-up in the registry and the component factories.
#include "platform/automation/object_factory.h"

#include <dlfcn.h>

#include <cctype>
#include <map>

#include "platform/automation/out_of_process.h"
#include "platform/loader.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace zv::automation {
namespace {

std::string classKey(std::string_view progId) { return std::string(kClassesKey) + "\\" + std::string(progId); }

[[noreturn]] void cannotCreate(std::string_view progId) {
  throw AutomationError(kCannotCreateObject, kLayerSource,
                        std::string(standardDescription(kCannotCreateObject)) + ": '" + std::string(progId) + "'");
}

// A library the loader refused names why.
[[noreturn]] void cannotLoadClass(std::string_view progId) {
  if (path::lastError() != 5) cannotCreate(progId);
  throw AutomationError(kCannotCreateObject, kLayerSource,
                        std::string(standardDescription(kCannotCreateObject)) + ": '" + std::string(progId) + "' (" +
                            loader::lastErrorText() + ")");
}

}  // namespace

bool isValidProgId(std::string_view progId) {
  if (progId.empty() || progId.size() > 255 || progId.front() == '.' || progId.back() == '.') return false;
  for (char c : progId)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.')) return false;
  return true;
}

ObjectRef createObject(std::string_view progId) {
  if (!isValidProgId(progId)) cannotCreate(progId);
  auto library = reg::getString(reg::Hive::LocalMachine, classKey(progId), kLibraryValue);
  if (!library || library->empty()) {
    // A class that a program of its own serves.
    auto program = reg::getString(reg::Hive::LocalMachine, classKey(progId), kProgramValue);
    if (!program || program->empty()) cannotCreate(progId);
    return createServedObject(*program, progId);
  }
  // Loaded once per process and library; a library that failed is tried
  // again on the next creation.
  static thread_local std::map<std::string, void*> factories;
  void*& factory = factories[*library];
  if (factory == nullptr) {
    loader::LibraryHandle handle = loader::load(*library);
    if (handle == nullptr) cannotLoadClass(progId);
    factory = loader::symbol(handle, kFactoryExport);
    if (factory == nullptr) cannotCreate(progId);
  }
  std::string name(progId);
  Dispatch* object = reinterpret_cast<FactoryFunction>(factory)(name.c_str());
  if (object == nullptr) cannotCreate(progId);
  return adopt(object);
}

bool registerClass(std::string_view progId, std::string_view libraryPath) {
  if (!isValidProgId(progId)) return false;
  return reg::setString(reg::Hive::LocalMachine, classKey(progId), kLibraryValue, libraryPath);
}

bool unregisterClass(std::string_view progId) {
  if (!isValidProgId(progId)) return false;
  return reg::deleteKey(reg::Hive::LocalMachine, classKey(progId)) ||
         !reg::keyExists(reg::Hive::LocalMachine, classKey(progId));
}

std::string libraryPathOf(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  return info.dli_fname;
}

}  // namespace zv::automation
