// A throw-away installation for the table tests: ZELVANE_HOME, ZELVANE_REGISTRY,
// ZELVANE_RUN_DIR and ZELVANE_EVENT_LOG point at a fresh temporary folder
// (set before anything reads them), the registry names its config/ folder as
// the configuration directory, and the folder goes when the tests end.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/eventlog.h"

namespace tabtest {

std::string HomeDirectory();
std::string ConfigDirectory();  // <home>/config
// <config>/<relative> with "/" separators.
std::string ConfigFile(std::string_view relative);

// Empties the configuration directory and puts every time-out back to its
// default (values removed from the registry).
void ResetConfiguration();
void SetTimeout(const char* valueName, uint32_t seconds);

std::string ReadBytes(const std::string& path);  // "" when missing
void WriteBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);
void MakeFolder(const std::string& path);  // with its parents
// Sets a file's last write time to `secondsAgo` before now.
void SetAge(const std::string& path, time_t secondsAgo);

// Events whose text (the second string) equals `text`.
int CountEvents(std::string_view text);
// The last event whose text equals `text`.
std::optional<zv::eventlog::Event> LastEvent(std::string_view text);
// Events whose text begins with `prefix`.
int CountEventsStartingWith(std::string_view prefix);

}  // namespace tabtest
