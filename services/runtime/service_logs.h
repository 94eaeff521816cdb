// The three logs of a protocol service on the daily log files: the debug log
// (free text), the activity log (one tab-separated line per reply) and the
// W3C extended log, each with its own mode setting and named mutex. The
// service gives the names and two tables of fields, one for each kind of
// line; everything that opens, locks, writes and rolls the files is here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "services/runtime/daily_log.h"
#include "services/runtime/w3c_log.h"

namespace zv::runtime {

struct ServiceLogNames {
  std::string DebugPattern;  // "IMAP-Debug-%y%m%d.log"
  LogModeGetter DebugMode;
  std::string DebugMutex;
  std::string ActivityPattern;
  LogModeGetter ActivityMode;
  std::string ActivityMutex;
  std::string W3CSoftwareLine;  // "#Software: ..."
  std::string W3CVersionLine;   // "#Version: ..."
  LogModeGetter W3CMode;
  LogModeGetter W3CRolloverFrequency;
  std::string W3CMutex;
  bool CreateFolders = true;  // whether opening a log creates its folder
};

// One W3C field: its identifier in the header, whether the setting turns it
// on, and what it adds to a line (it may note in the session that it did).
template <typename Session>
struct W3CFieldSpec {
  const char* Identifier;
  std::function<bool()> Enabled;
  std::function<void(W3CLine&, Session&)> Write;
};

template <typename Session>
using W3CFieldTable = std::vector<W3CFieldSpec<Session>>;

// The "#Fields:" list of a table as the settings stand.
template <typename Session>
std::vector<W3CField> W3CHeaderFields(const W3CFieldTable<Session>& table) {
  std::vector<W3CField> fields;
  for (const auto& field : table) fields.push_back({field.Identifier, field.Enabled()});
  return fields;
}

// One line of the enabled fields, in table order.
template <typename Session>
std::string W3CLineOf(const W3CFieldTable<Session>& table, Session& session) {
  W3CLine line;
  for (const auto& field : table)
    if (field.Enabled()) field.Write(line, session);
  return line.str();
}

// The columns of an activity line after its time stamp, in order.
template <typename Session>
using ActivityColumnTable = std::vector<std::function<std::string(Session&)>>;

// "stamp<TAB>column<TAB>column...", without a line end.
template <typename Session>
std::string ActivityLineOf(const std::string& stamp, const ActivityColumnTable<Session>& columns, Session& session) {
  std::string line = stamp;
  for (const auto& column : columns) {
    line += '\t';
    line += column(session);
  }
  return line;
}

class ServiceLogs {
 public:
  explicit ServiceLogs(const ServiceLogNames& names);
  ServiceLogs(const ServiceLogs&) = delete;
  ServiceLogs& operator=(const ServiceLogs&) = delete;

  DailyLogFile& debug() { return debug_; }
  DailyLogFile& activity() { return activity_; }
  W3CLogFile& w3c() { return w3c_; }

  // The folders and the W3C header of the settings; lines are written again
  // after a release.
  void configure(const std::string& debugFolder, const std::string& activityFolder, const std::string& w3cFolder,
                 std::vector<W3CField> w3cFields);
  // At stop: the mutexes are let go; file-mode lines are dropped from now on.
  void release() { released_ = true; }
  bool released() const { return released_; }

  // Opens or closes a log's file under its mutex (opening only in file mode).
  void open(DailyLogFile& log);
  void openUnlessOpen(DailyLogFile& log);
  void close(DailyLogFile& log);
  // Called after every open of the debug file with the file's name.
  void setDebugOpened(std::function<void(const std::string& name)> opened) { debugOpened_ = std::move(opened); }

  // How append treats the file; combined with |.
  enum AppendFlags : int {
    OpenWhenClosed = 1,    // a closed file is opened first
    ReopenOnNewName = 2,   // a file of an earlier day is closed first
    RollOverAfter = 4,     // the roll-over after the text
    RequireOpen = 8,       // a closed file drops the text
    KeepWhenReleased = 16, // written even after the release
  };
  // Appends text to a log's file under its mutex; false when dropped.
  bool append(DailyLogFile& log, std::string_view text, int how);

  // A W3C line by the log's mode, under its mutex (OpenWhenClosed and
  // KeepWhenReleased apply); the console mode hands it to debugWriter.
  bool writeW3C(const std::string& line, const std::function<void(std::string_view)>& debugWriter, int how);

  // By mode: the file (append with how), the console, or the debugger
  // output; other modes write nothing. False when nothing was written.
  bool route(DailyLogFile& log, uint32_t mode, std::string_view fileText, int how, std::string_view consoleText,
             std::string_view debuggerText);

 private:
  void openFile(DailyLogFile& log);

  DailyLogFile debug_;
  DailyLogFile activity_;
  W3CLogFile w3c_;
  std::atomic<bool> released_{false};
  std::function<void(const std::string&)> debugOpened_;
};

// Milliseconds of a monotonic clock: command timing and W3C time-taken.
uint32_t ProcessClockMilliseconds();

}  // namespace zv::runtime
