// Daily log files: names by date, banners, roll-over and the common writer.
#include "services/runtime/daily_log.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/registry_access.h"
#include "platform/home.h"
#include "platform/paths.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/log_clock.h"

namespace zv::runtime {

// Keeps one log file per day: a date pattern gives the name, and when it yields a new one the old
// file is closed and the next opened. The mode is asked for at each open, close and write, so a
// getter that reads the registry picks up changes while running. write stamps a line, takes the
// log's lock, sends the line where the mode says and rolls over before letting go. open, close,
// rollOver and writeRaw take no lock themselves, so callers that share a log between threads hold
// a LogLock around them.
LogModeGetter RegistryDwordGetter(std::string key, std::string valueName, uint32_t defaultValue) {
  return [key = std::move(key), valueName = std::move(valueName), defaultValue] {
    uint32_t value = defaultValue;
    if (!ReadRegistryDword(key.c_str(), valueName.c_str(), &value)) value = defaultValue;
    return value;
  };
}

DailyLogFile::DailyLogFile(std::string namePattern, LogModeGetter mode, std::string mutexName)
    : namePattern_(std::move(namePattern)), mode_(std::move(mode)) {
  if (!mutexName.empty()) mutex_ = std::make_unique<zv::NamedMutex>(mutexName);
}

// Closes without a banner; a virtual call from here would reach only this class's version.
DailyLogFile::~DailyLogFile() {
  if (file_) std::fclose(file_);
}

void DailyLogFile::setFolder(std::string folder) { folder_ = std::move(folder); }

uint32_t DailyLogFile::mode() const { return mode_ ? mode_() : LOG_MODE_OFF; }

std::string DailyLogFile::formName() const { return FormatLocalTime(namePattern_.c_str(), LogClockNow()); }

std::string DailyLogFile::currentPath() const {
  // An unset folder would put the file at the file system's root.
  const std::string folder = folder_.empty() ? zv::home::logDirectory() : zv::path::toNative(folder_);
  // Uses the name recorded at the last open, so after midnight this is still the old day's file
  // until the roll-over.
  return zv::path::join(folder, currentName_);
}

int DailyLogFile::open() {
  if (mode() != LOG_MODE_FILE) return 1;
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Recorded even if the open below fails, so rollOver tries again only once the pattern gives
  // another name.
  currentName_ = formName();
  const std::string path = zv::path::resolve(currentPath());
  if (createFolder_) {
    const std::string folder = zv::path::parent(path);
    if (!folder.empty()) zv::path::makeFolder(folder);
  }
  file_ = zv::path::openStream(path, "a");
  if (file_) writeOpenBanner();
  return 1;
}

int DailyLogFile::close() {
  if (mode() != LOG_MODE_FILE || !file_) return 1;
  // The banner must come before fclose, because writeRaw ignores a log without an open file.
  writeCloseBanner();
  std::fclose(file_);
  file_ = nullptr;
  return 1;
}

void DailyLogFile::rollOver() {
  // With the pattern "IMAP-Debug-%y%m%d.log", an open "IMAP-Debug-240131.log" differs from
  // "IMAP-Debug-240201.log" on the next day, and the file is changed. Letter case alone does not
  // count as a new name.
  if (strcasecmp(formName().c_str(), currentName_.c_str()) == 0) return;
  close();
  open();
}

void DailyLogFile::writeRaw(std::string_view text) {
  if (!file_) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  // Flushed at each write so that a line is not left in the process's buffer if it crashes.
  std::fflush(file_);
}

void DailyLogFile::writeOpenBanner() {
  writeRaw("[" + LogTimestampNow() + "]****************** LOG FILE STARTED *******************\n");
}

void DailyLogFile::writeCloseBanner() {
  writeRaw("[" + LogTimestampNow() + "]****************** LOG FILE CLOSED ********************\n");
}

bool DailyLogFile::writeEvenWhenOff(std::string_view text) {
  const uint32_t m = mode();
  if (m == LOG_MODE_FILE || m == LOG_MODE_CONSOLE || m == LOG_MODE_DEBUGGER || m == LOG_MODE_PASS_ON)
    return write(text);
  // The log is off, so file_ cannot be relied on: today's file is opened for this one line and
  // closed again, without banners and without touching file_ or currentName_.
  const std::string stamp = LogTimestampNow();
  LogLock guard(*this);
  if (!guard.held()) return false;
  const std::string folderPath = folder_.empty() ? zv::home::logDirectory() : zv::path::toNative(folder_);
  const std::string target = zv::path::resolve(zv::path::join(folderPath, formName()));
  if (createFolder_) {
    const std::string folder = zv::path::parent(target);
    if (!folder.empty()) zv::path::makeFolder(folder);
  }
  FILE* file = zv::path::openStream(target, "a");
  if (!file) return false;
  const std::string line = stamp + "\t" + std::string(text);
  std::fwrite(line.data(), 1, line.size(), file);
  std::fclose(file);
  return true;
}

bool DailyLogFile::write(std::string_view text) {
  // Read once, so the check and the switch below agree even if the setting changes in between.
  const uint32_t m = mode();
  // A log that is off writes nothing and has no file to roll over, so it
  // takes neither the time stamp nor the lock.
  if (m != LOG_MODE_FILE && m != LOG_MODE_CONSOLE && m != LOG_MODE_DEBUGGER && m != LOG_MODE_PASS_ON) return true;
  const std::string stamp = LogTimestampNow();
  LogLock guard(*this);
  if (!guard.held()) return false;
  switch (m) {
    case LOG_MODE_FILE:
      if (file_) writeRaw(stamp + "\t" + std::string(text));
      break;
    case LOG_MODE_CONSOLE:
      ConsolePrint("%s %.*s", stamp.c_str(), static_cast<int>(text.size()), text.data());
      break;
    case LOG_MODE_DEBUGGER:
      // The view need not end in a NUL, hence the copy here and the explicit length for the
      // console.
      OutputDebugString(std::string(text).c_str());
      break;
    case LOG_MODE_PASS_ON:
      if (passOn_) passOn_(text);
      break;
    default:
      break;
  }
  const bool rollOverNow =
      m == LOG_MODE_FILE || (rollOverOutsideFileMode_ && m != LOG_MODE_CONSOLE && m != LOG_MODE_DEBUGGER &&
                             m != LOG_MODE_PASS_ON);
  // Must stay under the guard, as it closes and replaces the file other writers use.
  if (rollOverNow) rollOver();
  return true;
}

// A log without a mutex counts as locked at once. A negative time-out means the log's own wait; 0
// is passed on as it is.
bool DailyLogFile::lock(int timeoutMs) { return !mutex_ || mutex_->lock(timeoutMs < 0 ? mutexWaitMs_ : timeoutMs); }

void DailyLogFile::unlock() {
  if (mutex_) mutex_->unlock();
}

}  // namespace zv::runtime
