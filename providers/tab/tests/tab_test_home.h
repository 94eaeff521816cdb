// A throw-away installation for the table tests: ZELVANE_HOME, ZELVANE_REGISTRY,
// ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG point at a fresh temporary folder
// (set before anything reads them), the registry names its config/ folder as
// the configuration directory, and the folder goes when the tests end.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/files.h"
#include "platform/eventlog.h"
#include "testsupport/files.h"

namespace tabtest {

using testsupport::MakeFolder;  // with its parents
using testsupport::ReadBytes;   // "" when missing
using testsupport::WriteBytes;  // makes the folder

std::string HomeDirectory();
std::string ConfigDirectory();  // <home>/config
// <config>/<relative> with "/" separators.
std::string ConfigFile(std::string_view relative);

// Empties the configuration directory and puts every time-out back to its
// default (values removed from the registry).
void ResetConfiguration();
void SetTimeout(const char* valueName, uint32_t seconds);

inline bool FileExists(const std::string& path) { return testsupport::Exists(path); }
// Sets a file's last write time to `secondsAgo` before now.
void SetAge(const std::string& path, time_t secondsAgo);

// Events whose text (the second string) equals `text`.
int CountEvents(std::string_view text);
// The last event whose text equals `text`.
std::optional<zv::eventlog::Event> LastEvent(std::string_view text);
// Events whose text begins with `prefix`.
int CountEventsStartingWith(std::string_view prefix);

// <application directory>/<fileName>, loaded once (RTLD_LOCAL); the program
// ends with the loader's message when it cannot be loaded.
void* BuiltLibrary(const char* fileName);
// The front <application directory>/<frontFile>, loaded once; before that
// load, the registry names the build's application directory and the area (below the
// root key) names its tab-delimited backend DLL.
void* FrontOver(const char* areaKey, const char* backendDll, const char* frontFile);

// Calls an export of library with the record pointers given; -99 and a test
// failure when the export is missing.
template <class... Args>
int CallExport(void* library, const char* name, Args*... args) {
  auto function = reinterpret_cast<int (*)(Args*...)>(::dlsym(library, name));
  if (function == nullptr) ADD_FAILURE() << "no export " << name;
  return function ? function(args...) : -99;
}

}  // namespace tabtest
