// The debug and activity logs of a connector as its key's settings drive
// them (the framework's connector logs, <prefix>-Debug-%y%m%d.log and
// <prefix>-Activity-%y%m%d.log): the modes and the debug level are read
// for every line, from the settings the connector loaded at start. The
// connectors' log files (poc_logs, router_logs, ls_logs) are this writer
// with the lines of their own.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>

#include "services/runtime/connector_logs.h"

namespace zv::queue {

struct ConnectorLogSwitches {
  std::function<uint32_t()> debugMode;     // `Debug Enabled`
  std::function<uint32_t()> activityMode;  // `Activity Log Enabled`
  std::function<uint32_t()> debugLevel;    // `Debug Log Level` (none: every line)
};

class ConnectorLog {
 public:
  // What debug mode 5 hands the activity log: a comment line, or the text.
  enum class PassOn { Comment, Text };

  ConnectorLog(const std::string& prefix, ConnectorLogSwitches switches, PassOn passOn);

  void configure(const std::string& debugDirectory, const std::string& activityDirectory);
  void open();
  void close();

  // A debug line (texts carry their own line end).
  void write(const char* text);
  // The formatted line (at most 8191 bytes).
  void writeFormat(const char* format, va_list args);
  // Only while the debug level is above the threshold.
  void writeFormatAbove(uint32_t threshold, const char* format, va_list args);
  // "stamp<TAB># text" into the activity log; outside file mode the line
  // gets its line end.
  void writeComment(const char* text);
  // "stamp<TAB>text" to the file, "stamp text" on the console, the text
  // to the debugger output.
  void writeText(const char* text);
  // A whole line, the same in every mode.
  void writeLine(const std::string& line);

  bool activityWritten() const { return logs_.activityWritten(); }
  uint32_t activityMode() const { return logs_.activityMode(); }
  std::string debugFileName() { return logs_.debugFileName(); }
  std::string activityFileName() { return logs_.activityFileName(); }

 private:
  ConnectorLogSwitches switches_;
  PassOn passOn_;
  zv::runtime::ConnectorLogs logs_;
};

}  // namespace zv::queue
