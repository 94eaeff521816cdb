// A protocol service's three logs.
#include "services/runtime/service_logs.h"

#include <strings.h>

#include <atomic>
#include <chrono>

#include "services/runtime/framework_output.h"

namespace zv::runtime {

namespace {

// Holds a service's debug, activity and W3C logs and carries out each write according to its mode
// and a set of append flags. configure sets the folders and lifts the released state, in which
// writes are refused unless they carry KeepWhenReleased. route picks the output for a mode, and
// append does the file work under the log's lock, with the flags deciding whether a file is
// reopened, opened, required or rolled over.
bool has(int how, ServiceLogs::AppendFlags flag) { return (how & flag) != 0; }

}  // namespace

ServiceLogs::ServiceLogs(const ServiceLogNames& names)
    : debug_(names.DebugPattern, names.DebugMode, names.DebugMutex),
      activity_(names.ActivityPattern, names.ActivityMode, names.ActivityMutex),
      w3c_(names.W3CSoftwareLine, names.W3CVersionLine, names.W3CMode, names.W3CRolloverFrequency, names.W3CMutex) {
  // The cast gives all three pointers one type, without which the list's type could not be
  // deduced.
  for (DailyLogFile* log : {&debug_, &activity_, static_cast<DailyLogFile*>(&w3c_)})
    log->setCreateFolder(names.CreateFolders);
}

void ServiceLogs::configure(const std::string& debugFolder, const std::string& activityFolder,
                            const std::string& w3cFolder, std::vector<W3CField> w3cFields) {
  debug_.setFolder(debugFolder);
  activity_.setFolder(activityFolder);
  w3c_.setFolder(w3cFolder);
  w3c_.setFields(std::move(w3cFields));
  released_ = false;
}

// Takes no lock itself; its callers do that first. The callback runs for the debug log only, after
// open has set the current name.
void ServiceLogs::openFile(DailyLogFile& log) {
  log.open();
  if (&log == &debug_ && debugOpened_) debugOpened_(log.currentName());
}

void ServiceLogs::open(DailyLogFile& log) {
  LogLock guard(log);
  openFile(log);
}

void ServiceLogs::openUnlessOpen(DailyLogFile& log) {
  LogLock guard(log);
  // Checked under the lock, so that two threads do not both find the file closed and open it in
  // turn.
  if (!log.isOpen()) openFile(log);
}

void ServiceLogs::close(DailyLogFile& log) {
  LogLock guard(log);
  log.close();
}

bool ServiceLogs::append(DailyLogFile& log, std::string_view text, int how) {
  if (released_ && !has(how, ServiceLogs::KeepWhenReleased)) return false;
  LogLock guard(log);
  if (!guard.held()) return false;
  // The order of these steps matters: a file with an outdated name is closed first, so that
  // OpenWhenClosed can open the new one before the line is written. Without that flag the log
  // stays closed, and RequireOpen then refuses the line.
  if (has(how, ServiceLogs::ReopenOnNewName) && log.isOpen() &&
      strcasecmp(log.formName().c_str(), log.currentName().c_str()) != 0)
    log.close();
  if (has(how, ServiceLogs::OpenWhenClosed) && !log.isOpen()) openFile(log);
  if (has(how, ServiceLogs::RequireOpen) && !log.isOpen()) return false;
  log.writeRaw(text);
  if (has(how, ServiceLogs::RollOverAfter)) log.rollOver();
  return true;
}

bool ServiceLogs::writeW3C(const std::string& line, const std::function<void(std::string_view)>& debugWriter,
                           int how) {
  if (released_ && !has(how, ServiceLogs::KeepWhenReleased)) return false;
  if (has(how, ServiceLogs::OpenWhenClosed)) {
    const uint32_t mode = w3c_.mode();
    // Off: nothing to open or write, so the lock is not taken.
    if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) return true;
    // Held only for the opening; it is released at the end of this block, before writeLine runs.
    LogLock guard(w3c_);
    if (!guard.held()) return false;
    if (mode == LOG_MODE_FILE && !w3c_.isOpen()) w3c_.open();
  }
  return w3c_.writeLine(line, debugWriter);
}

bool ServiceLogs::route(DailyLogFile& log, uint32_t mode, std::string_view fileText, int how,
                        std::string_view consoleText, std::string_view debuggerText) {
  switch (mode) {
    case LOG_MODE_FILE:
      return append(log, fileText, how);
    case LOG_MODE_CONSOLE:
      ConsolePrint("%.*s", static_cast<int>(consoleText.size()), consoleText.data());
      return true;
    case LOG_MODE_DEBUGGER:
      OutputDebugString(std::string(debuggerText).c_str());
      return true;
    default:
      // Off and pass-on end here with false, so a caller that wants pass-on must deal with it
      // before calling route.
      return false;
  }
}

uint32_t ProcessClockMilliseconds() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is set. Cut to 32 bits, the value wraps
  // after about 49.7 days, so only unsigned differences between two readings are meaningful.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace zv::runtime
