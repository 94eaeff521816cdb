// The W3C extended log: a file named by "W3C Logging Rollover Frequency"
// (hour, day, week, month, or one file "extend#.log"), a header written at
// every open (#Software, #Version, #Date, #Fields), and lines of the enabled
// fields separated by single blanks, text values with "+" for blanks and cut
// at 512 characters. No banners; closing only flushes and closes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/runtime/daily_log.h"

namespace zv::runtime {

struct W3CField {
  std::string Identifier;  // "date", "time", "c-ip", ...
  bool Enabled;
};

// The file name pattern for a rollover frequency.
const char* W3CNamePattern(uint32_t rolloverFrequency);
// The "#Fields:" list: every enabled identifier after one blank, "date"
// without one.
std::string W3CFieldList(const std::vector<W3CField>& fields);
// A text value as a W3C line carries it.
std::string W3CText(std::string_view value);

class W3CLogFile : public DailyLogFile {
 public:
  // softwareLine/versionLine without the line end, e.g.
  // "#Software: Zelvane IMAP Server" and "#Version: 1.2".
  W3CLogFile(std::string softwareLine, std::string versionLine, LogModeGetter mode, LogModeGetter rolloverFrequency,
             std::string mutexName = {});

  // The fields in header order.
  void setFields(std::vector<W3CField> fields) { fields_ = std::move(fields); }
  const std::vector<W3CField>& fields() const { return fields_; }
  // Counted when the header was written.
  int enabledFieldCount() const { return enabledFieldCount_; }

  std::string formName() const override;

  // Writes line + "\n" in mode 1 (then the roll-over), or hands it to the
  // debug writer in mode 2 / the debugger output in mode 3, under the mutex.
  // False when dropped.
  bool writeLine(std::string_view line, const std::function<void(std::string_view)>& debugWriter = {});

 protected:
  void writeOpenBanner() override;
  void writeCloseBanner() override {}

 private:
  std::string softwareLine_;
  std::string versionLine_;
  LogModeGetter rolloverFrequency_;
  std::vector<W3CField> fields_;
  int enabledFieldCount_ = 0;
};

// Builds one line from the enabled fields' values in header order.
class W3CLine {
 public:
  void add(std::string_view text);
  void addNumber(long long value);
  const std::string& str() const { return line_; }

 private:
  void separator();
  std::string line_;
  bool first_ = true;
};

}  // namespace zv::runtime
