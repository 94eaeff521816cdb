// Creation of automation objects by ProgID. A component library registers
// each of its classes under HKLM\SOFTWARE\Classes\<ProgID> (value "Library":
// the library file) from its DllRegisterServer, and exports
//   Dispatch* CreateAutomationObject(const char* progId)
// which returns a new object of that class (ProgID in any case), or null.
// The library is loaded through the platform loader on first use and stays
// loaded for the life of the process. A class registered with "Program" in
// place of "Library" lives in a process of its own (out_of_process.h).
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace zv::automation {

inline constexpr char kClassesKey[] = "SOFTWARE\\Classes";
inline constexpr char kLibraryValue[] = "Library";
inline constexpr char kFactoryExport[] = "CreateAutomationObject";

using FactoryFunction = Dispatch* (*)(const char* progId);
// DllRegisterServer / DllUnregisterServer: 0 on success.
using RegistrationFunction = int32_t (*)();
inline constexpr int32_t kRegistrationFailed = static_cast<int32_t>(0x80040201);

// A ProgID is letters, digits, "_" and "." (it names a registry key, so
// nothing in it may reach another key).
bool isValidProgId(std::string_view progId);

// Raises kCannotCreateObject when the ProgID is not registered, its library
// cannot be loaded or its factory does not know it.
ObjectRef createObject(std::string_view progId);

// For DllRegisterServer and DllUnregisterServer.
bool registerClass(std::string_view progId, std::string_view libraryPath);
bool unregisterClass(std::string_view progId);
// The file of the shared library that holds address (for a library's own
// registration).
std::string libraryPathOf(const void* address);

}  // namespace zv::automation
