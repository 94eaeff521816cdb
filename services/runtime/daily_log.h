// A daily log file: a folder, a name pattern expanded with the local date
// ("IMAP-Debug-%y%m%d.log"), the open file, a mode read at every use (0 off,
// 1 file, 2 console, 3 debugger output, 5 pass on to another log) and,
// where the service uses one, a named mutex that writers wait for at most
// 5000 ms. Opening writes the STARTED banner, closing the CLOSED banner; the
// roll-over closes and reopens when the current name differs from the open
// one, so the first line after midnight still lands in the old day's file.
//
// Services compose their own lines and write them under a LogLock; write()
// is the common "time stamp, tab, text" writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/named_mutex.h"

namespace zv::runtime {

constexpr int kLogMutexWaitMs = 5000;

constexpr uint32_t LOG_MODE_OFF = 0;
constexpr uint32_t LOG_MODE_FILE = 1;
constexpr uint32_t LOG_MODE_CONSOLE = 2;
constexpr uint32_t LOG_MODE_DEBUGGER = 3;
constexpr uint32_t LOG_MODE_PASS_ON = 5;

using LogModeGetter = std::function<uint32_t()>;

// A getter that reads a DWORD of HKLM at every call (default when missing).
LogModeGetter RegistryDwordGetter(std::string key, std::string valueName, uint32_t defaultValue);

class DailyLogFile {
 public:
  // An empty mutex name: writers run without a mutex.
  DailyLogFile(std::string namePattern, LogModeGetter mode, std::string mutexName = {});
  virtual ~DailyLogFile();
  DailyLogFile(const DailyLogFile&) = delete;
  DailyLogFile& operator=(const DailyLogFile&) = delete;

  // The log folder (the service's setting). Empty means the installation's
  // logs folder.
  void setFolder(std::string folder);
  const std::string& folder() const { return folder_; }
  // Whether open creates the folder (one level); on by default.
  void setCreateFolder(bool create) { createFolder_ = create; }
  // Where mode 5 hands the text.
  void setPassOn(std::function<void(std::string_view)> passOn) { passOn_ = std::move(passOn); }
  // The IMAP debug log rolls over in modes 0 and 4 and above too.
  void setRollOverOutsideFileMode(bool on) { rollOverOutsideFileMode_ = on; }
  // How long writers wait for the mutex (5000 ms unless a test shortens it).
  void setMutexWait(int timeoutMs) { mutexWaitMs_ = timeoutMs; }
  int mutexWait() const { return mutexWaitMs_; }

  uint32_t mode() const;
  // The pattern expanded with the clock's local time.
  virtual std::string formName() const;
  const std::string& currentName() const { return currentName_; }
  std::string currentPath() const;
  bool isOpen() const { return file_ != nullptr; }

  // OpenLogFile / CloseLogFile: only in mode 1; both return 1.
  int open();
  int close();
  // Closes and reopens when the current name differs from the open one.
  void rollOver();

  // Appends to the open file and flushes; nothing when closed.
  void writeRaw(std::string_view text);

  // The common writer: time stamp; mutex (drop on time-out); by mode
  // "stamp<TAB>text" to the file, "stamp text" on the console, the text to
  // the debugger output, or the pass-on; then the roll-over. False when the
  // line was dropped.
  bool write(std::string_view text);
  // As write, but a log that is switched off still gets the line in its
  // file: for the few failures an administrator must find (a port that
  // could not be bound) whatever the debug setting.
  bool writeEvenWhenOff(std::string_view text);

  // Waits at most timeoutMs (-1: the log's own wait).
  bool lock(int timeoutMs = -1);
  void unlock();

 protected:
  // Written right after a successful open, and before the close.
  virtual void writeOpenBanner();
  virtual void writeCloseBanner();
  std::string namePattern_;

 private:
  std::string folder_;
  LogModeGetter mode_;
  std::unique_ptr<zv::NamedMutex> mutex_;
  std::function<void(std::string_view)> passOn_;
  std::string currentName_;
  FILE* file_ = nullptr;
  bool createFolder_ = true;
  bool rollOverOutsideFileMode_ = false;
  int mutexWaitMs_ = kLogMutexWaitMs;
};

// Holds a log's mutex for a scope; held() is false when the wait timed out
// and the line must be dropped.
class LogLock {
 public:
  explicit LogLock(DailyLogFile& log, int timeoutMs = -1) : log_(log), held_(log.lock(timeoutMs)) {}
  ~LogLock() {
    if (held_) log_.unlock();
  }
  LogLock(const LogLock&) = delete;
  LogLock& operator=(const LogLock&) = delete;
  bool held() const { return held_; }

 private:
  DailyLogFile& log_;
  bool held_;
};

}  // namespace zv::runtime
