// What becomes of an infected queued message when it is not cleaned:
// deleted, or moved whole into the quarantine folders; and the removal of
// the message's scratch folder at the end of every call. Every deletion is
// tried up to six times with a pause after each failure.
#pragma once

#include <span>
#include <string>

#include "filters/antivirus/plugin_settings.h"

namespace zv::antivirus {

inline constexpr int kDeleteAttempts = 6;
// What happens after each failed attempt (the attempt's number, from 1): a
// pause of 1000 ms unless a test puts its own in; null restores it.
using DeleteRetryPause = void (*)(int failedAttempt);
void SetDeleteRetryPause(DeleteRetryPause pause);

// Deletes the file, trying kDeleteAttempts times; false with the last
// Win32-style error when it is still there.
bool DeleteWithRetries(const std::string& path, uint32_t& error);

// Deletes the queued message file (the command file stays); on failure the
// result text gets the failure text. 1.
int DeleteInfectedFile(const PluginSettings& settings, const std::string& filterName, const std::string& connector,
                       const std::string& messageFileName, std::span<char> result);
// Moves the message file, then the command file, into
// "<Quarantine Directory>/Inbound/Messages" and "<Quarantine Directory>/Inbound";
// without a quarantine folder deletes the message file. 1.
int QuarantineInfectedFile(const PluginSettings& settings, const std::string& filterName,
                           const std::string& connector, const std::string& messageFileName);
// Empties and removes the message's scratch folder, and nothing outside it. 1.
int CleanupScratchArea(const std::string& filterName, const std::string& messageFileName);
// Deletes the folder's entries that match the pattern. 1.
int DeleteFiles(const std::string& filterName, const std::string& folder, const std::string& pattern);

}  // namespace zv::antivirus
