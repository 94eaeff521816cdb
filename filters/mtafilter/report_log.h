// The plug-in's daily report log MTAFILTER-Report-%y%m%d.log: a column
// header and a Start line on every open, an End line on every close, lines
// of "time stamp<TAB>text" written in Windows text mode (each "\n" as CR LF),
// under the log mutex shared with the DNS library's logging. The mode is
// `Activity Log Enabled`, read at every write: 1 the file, 2 the console,
// 3 the debugger output, anything else nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "services/runtime/daily_log.h"

namespace zv::mtafilter {

constexpr const char* kReportLogPattern = "MTAFILTER-Report-%y%m%d.log";

class ReportLog : public zv::runtime::DailyLogFile {
 public:
  // folder: `Activity Log Directory`; mode: the log mode getter.
  ReportLog(std::string folder, zv::runtime::LogModeGetter mode, std::string mutexName);
  ~ReportLog() override;

  // The file opens (header and Start line) with the first line written, not
  // before: a run that writes nothing leaves the log untouched.
  void openOnFirstWrite();

  // WriteDebugLog: by the mode of this call; the file rolls over after the
  // write when the date has changed.
  void WriteDebugLog(std::string_view text);
  // The DNS library's texts: passed on (1) up to the level limit, else dropped (0).
  int WriteDnsText(int level, std::string_view text);
  void setDnsLevelLimit(uint32_t limit) { dnsLevelLimit_ = limit; }

  // Every "\n" as CR LF, as a file opened in text mode writes it.
  static std::string TextMode(std::string_view text);

 protected:
  void writeOpenBanner() override;
  void writeCloseBanner() override;

 private:
  uint32_t dnsLevelLimit_ = 5;
  std::mutex opening_;
  bool openPending_ = false;
};

// The logging callback handed to the DNS library; context is the ReportLog.
void DNSLogCallback(intptr_t context, intptr_t value1, intptr_t value2, int level, const char* text);

}  // namespace zv::mtafilter
