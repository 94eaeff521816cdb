// The directory sinks: one library per protocol ("VCF", "LDAP", ...) that
// stores each directory entry's full property set. They are registered when
// the front is loaded, from the subkeys of Providers\Directory\Sinks (only
// when its `Sinks Enabled` is not 0, and only subkeys whose `Status` is 1
// or missing), each under its subkey's name with the library its `Library`
// names. A sink's library is loaded from `Application Directory` when an
// operation first needs it, once per process; a library that cannot be
// loaded is tried again next time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/loader.h"

namespace zv::directory {

// The entry points of a loaded sink library, bound by name; a missing one is
// null and makes the operation that needs it fail.
struct SinkEntryPoints {
  int (*Generate_DirectoryLocatorID)(char* locator, const char* properties) = nullptr;
  int (*Directory_CreateEntry)(char* locator, const char* properties) = nullptr;
  int (*Directory_DeleteEntry)(const char* locator, const char* properties) = nullptr;
  int (*Directory_OpenEntry)(const char* locator, const char* properties) = nullptr;
  int (*Directory_SelectEntry)(const char* locator, const char* properties) = nullptr;
  int (*Directory_CloseEntry)() = nullptr;
  int (*GetPropertyType)(const char* name) = nullptr;
  // locator null: the entry of the current enumeration. > 0 when a value
  // came back; its length counts a text's terminating zero.
  int (*DirectoryEntry_GetProperty)(const char* locator, const char* name, void** value, int32_t* length) = nullptr;
  int (*DirectoryEntry_SetProperty)(const char* locator, const char* name, const char* value) = nullptr;
  int (*DirectoryEntry_FreeProperty)(void* value) = nullptr;
  int (*DirectoryEntry_Commit)() = nullptr;
  void* (*Memory_Allocate)(int32_t size) = nullptr;
  int (*Directory_FindFirstEntry)() = nullptr;
  int (*Directory_FindNextEntry)() = nullptr;
  int (*Directory_FindClose)() = nullptr;
};

class DirectorySink {
 public:
  DirectorySink(std::string protocol, std::string library);
  DirectorySink(const DirectorySink&) = delete;
  DirectorySink& operator=(const DirectorySink&) = delete;

  const std::string& protocol() const { return protocol_; }
  // The bound entry points, loading the library on first use; nullptr when
  // it cannot be loaded.
  const SinkEntryPoints* entryPoints();
  void unload();

 private:
  std::string protocol_;
  std::string library_;
  std::mutex loading_;
  zv::loader::LibraryHandle handle_ = nullptr;
  SinkEntryPoints points_;
};

// At process attach: prints "Registering provider for protocol:<name>" for
// each sink registered.
void RegisterDirectorySinks();
// The sink registered under exactly that protocol name, or nullptr.
DirectorySink* FindDirectorySink(std::string_view protocol);
// At process detach.
void UnloadDirectorySinks();

}  // namespace zv::directory
