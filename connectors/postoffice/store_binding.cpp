/*
 * Loads the store library on demand and forwards the start and stop calls to it through function
 * pointers looked up by name. The handle and both pointers form one binding under one mutex, which
 * a start takes twice, to bind and to copy, and a stop holds throughout. The mutex is not
 * recursive, so no function here may be called with it held.
 */
#include "connectors/postoffice/store_binding.h"

#include <mutex>
#include <string>

#include "common/settings/tables/root.h"
#include "platform/loader.h"
#include "platform/paths.h"

namespace zv::poc {
namespace {

using InitFunction = int (*)();

struct StoreBinding {
  zv::loader::LibraryHandle library = nullptr;
  InitFunction init = nullptr;
  InitFunction unInit = nullptr;
};

std::mutex bindingMutex;
StoreBinding binding;

StoreBinding boundCopy() {
  std::lock_guard<std::mutex> lock(bindingMutex);
  return binding;
}

}  // namespace

int BindStoreLibrary() {
  std::lock_guard<std::mutex> lock(bindingMutex);
  if (binding.library != nullptr) return 1;
  const std::string directory = zv::settings::readText(zv::settings::root::ApplicationDirectory);
  if (directory.empty()) return 0;
  zv::loader::LibraryHandle library = zv::loader::load(zv::path::join(directory, "ZVAISP.DLL"));
  if (library == nullptr) return 0;
  binding.library = library;
  // A missing export leaves its pointer null while binding still succeeds; the forwarders test for
  // that.
  binding.init = reinterpret_cast<InitFunction>(zv::loader::symbol(library, "StoreLibrary_Init"));
  binding.unInit = reinterpret_cast<InitFunction>(zv::loader::symbol(library, "StoreLibrary_UnInit"));
  return 1;
}

int StoreLibrary_Init() {
  if (!BindStoreLibrary()) return 0;
  StoreBinding bound = boundCopy();
  return bound.init != nullptr ? bound.init() : 0;
}

int StoreLibrary_UnInit() {
  std::lock_guard<std::mutex> lock(bindingMutex);
  if (binding.library == nullptr) return 0;
  // The export's code lies in the library, so it has to run before the unload.
  int result = binding.unInit != nullptr ? binding.unInit() : 0;
  zv::loader::unload(binding.library);
  // Cleared so that the next start loads the library again.
  binding = StoreBinding{};
  return result;
}

}  // namespace zv::poc
