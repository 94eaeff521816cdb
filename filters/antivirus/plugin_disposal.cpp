// Deletion, quarantine and the scratch folder's clean-up.
#include "filters/antivirus/plugin_disposal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/registry_access.h"
#include "common/settings/tables/root.h"
#include "filters/antivirus/plugin_report_log.h"
#include "filters/antivirus/scanner_run.h"
#include "filters/antivirus/scratch_folder.h"
#include "platform/paths.h"

namespace zv::antivirus {

namespace {

// Blocks the calling thread; the attempt number is not used.
void pauseOneSecond(int) { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

// Atomic, so the pause can be exchanged while another thread is in the middle of its retries.
std::atomic<DeleteRetryPause> retryPause{pauseOneSecond};

// The values go straight to snprintf, so callers must pass what the format names: c_str() for %s,
// a long for %ld. Longer text is cut to the buffer.
void report(const char* format, auto... values) {
  char text[2400];
  snprintf(text, sizeof text, format, values...);
  WriteDebugLog(text);
}

// Keeps one byte for the terminator: a span of 10 takes at most 9 characters, and an empty span is
// left alone.
void copyInto(std::span<char> result, const std::string& text) {
  if (result.empty()) return;
  size_t n = std::min(text.size(), result.size() - 1);
  text.copy(result.data(), n);
  result[n] = '\0';
}

}  // namespace

void SetDeleteRetryPause(DeleteRetryPause pause) { retryPause = pause ? pause : pauseOneSecond; }

bool DeleteWithRetries(const std::string& path, uint32_t& error) {
  for (int attempt = 1; attempt <= kDeleteAttempts; ++attempt) {
    if (zv::path::removeFile(path)) return true;
    // Read before the pause, whose own calls could change the last error. The value also remains
    // when a later attempt succeeds, so it means something only together with false.
    error = zv::path::lastError();
    // The pause also follows the last attempt, so a file that cannot be deleted holds the caller
    // for about six seconds.
    retryPause.load()(attempt);
  }
  return false;
}

int DeleteInfectedFile(const PluginSettings& settings, const std::string&, const std::string& connector,
                       const std::string& messageFileName, std::span<char> result) {
  const std::string path = QueuedMessagePath(settings.extraction, connector, messageFileName);
  uint32_t error = 0;
  if (path.empty() || DeleteWithRetries(path, error)) return 1;
  const std::string text =
      "Could not delete infected file. Make sure no resident scanner is active. File: " + path + "\n";
  // Overwrites the alert that FilterExecuteCall has already put into result, so the caller sees
  // the failure instead of a deletion.
  copyInto(result, text);
  report("->DeleteInfectedFile::%s (Error: %ld)\n", text.c_str(), static_cast<long>(error));
  return 1;
}

int QuarantineInfectedFile(const PluginSettings& settings, const std::string&, const std::string& connector,
                           const std::string& messageFileName) {
  const std::string messagePath = QueuedMessagePath(settings.extraction, connector, messageFileName);
  const std::string commandPath = QueuedCommandPath(settings, connector, messageFileName);
  if (messagePath.empty() || commandPath.empty()) return 1;
  const std::string quarantine = RegistryText(zv::settings::root::QuarantineDirectory);
  if (quarantine.empty()) {
    uint32_t error = 0;
    if (!DeleteWithRetries(messagePath, error))
      report("->QuarantineInfectedFile::Could not delete infected file (Error: %ld)\n", static_cast<long>(error));
    return 1;
  }
  const std::string inbound = zv::path::join(zv::path::toNative(quarantine), "Inbound");
  const std::string messages = zv::path::join(inbound, "Messages");
  // Creates Inbound on the way, as the parent of Messages. The outcome is not checked here; if the
  // folder is missing, the move below fails and is reported.
  zv::path::createDirectories(messages);
  // Each file moves whole: a rename, or across file systems a synced copy
  // renamed into place before the original goes.
  if (!zv::path::moveReplace(messagePath, zv::path::join(messages, messageFileName))) {
    report("->QuarantineInfectedFile::Could not move message file to quarantine (Error: %ld)\n",
           static_cast<long>(zv::path::lastError()));
    return 1;
  }
  // At this point the message is already in quarantine; a failure here is only reported and the
  // move is not undone.
  if (!zv::path::moveReplace(commandPath, zv::path::join(inbound, messageFileName)))
    report("->QuarantineInfectedFile::Could not move command file to quarantine (Error: %ld)\n",
           static_cast<long>(zv::path::lastError()));
  return 1;
}

int DeleteFiles(const std::string& filterName, const std::string& folder, const std::string& pattern) {
  if (folder.empty()) return 1;
  for (const zv::path::DirEntry& entry : zv::path::list(folder, pattern)) {
    const std::string path = zv::path::join(folder, entry.name);
    uint32_t error = 0;
    // One stubborn file does not stop the others, but each costs its full set of retries.
    if (!DeleteWithRetries(path, error))
      report("->DeleteFiles::[%s] Could not delete file %s (Error: %ld)\n", filterName.c_str(), path.c_str(),
             static_cast<long>(error));
  }
  return 1;
}

int CleanupScratchArea(const std::string& filterName, const std::string& messageFileName) {
  const std::string scratchDirectory = RegistryText(filterKey::AntivirusScratchDirectory, filterName);
  const std::string folder = ScratchFolderPath(scratchDirectory, messageFileName);
  const std::string resolved = folder.empty() ? "" : zv::path::resolve(folder);
  // Reported as it stands when the folder path is refused, since no call below then sets another
  // value.
  uint32_t error = 3;
  struct stat info {};
  // A link in the folder's place is never followed: nothing outside is deleted.
  if (!resolved.empty() && ::lstat(resolved.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    error = 267;  // not a folder
  } else if (!resolved.empty()) {
    DeleteFiles(filterName, resolved, "*.*");
    // rmdir removes only an empty folder, so anything DeleteFiles left behind shows up here as a
    // logged failure.
    if (::rmdir(resolved.c_str()) == 0) return 1;
    // errno must be read right after rmdir, before another call can change it.
    error = zv::path::win32ErrorForPath(errno, resolved);
  }
  report("->CleanupScratchArea:: [%s] Could not remove directory %s (Error: %ld)\n", filterName.c_str(),
         folder.c_str(), static_cast<long>(error));
  return 1;
}

}  // namespace zv::antivirus
