// The report log of the antivirus plug-in.
#include "filters/antivirus/plugin_report_log.h"

#include <memory>
#include <mutex>

#include "common/mail_text_routines.h"
#include "common/settings/tables/content_filters.h"
#include "services/runtime/daily_log.h"
#include "services/runtime/log_clock.h"

using namespace zv::runtime;

namespace zv::antivirus {

namespace {

using zv::mailtext::textModeLineEnds;

// Keeps one report log per process and writes time-stamped texts to a daily file, or leaves them
// to the base class in the other log modes. StartReportLog has to come first: before it, and after
// StopReportLog, opening, closing and writing do nothing. The functions take the process mutex
// first and a file write then takes the log's own lock, an order that new code should keep.
class ReportLog : public DailyLogFile {
 public:
  ReportLog()
      : DailyLogFile("ZVAVGEN-Report-%y%m%d.log",
                     [] { return zv::settings::readNumber(zv::settings::content_filters::ActivityLogEnabled); },
                     kReportLogMutex) {
    setCreateFolder(false);
  }

  // Mode 1 compares the day before writing, so the first write opens the
  // file and a text after midnight opens the new day's file.
  void writeText(std::string_view text) {
    if (mode() != LOG_MODE_FILE) {
      write(text);
      return;
    }
    // Taken before waiting for the lock, so it shows when the text arrived.
    const std::string stamp = LogTimestampNow();
    LogLock guard(*this);
    // Without the lock the text is dropped rather than written unguarded.
    if (!guard.held()) return;
    // The remembered name starts empty, so the first write opens the file.
    rollOver();
    writeRaw(textModeLineEnds(stamp + "\t" + std::string(text)));
  }

 protected:
  void writeOpenBanner() override {
    // Nine tab-separated columns; the start and end lines fill the seven after the action with
    // dashes.
    writeRaw(textModeLineEnds("Time\tAction\tMessageID\tConnector\tFilter\tResult\tAccount\tSender\tClientIP\n"));
    writeRaw(textModeLineEnds(LogTimestampNow() + "\tStart\t-\t-\t-\t-\t-\t-\t-\n"));
  }
  void writeCloseBanner() override { writeRaw(textModeLineEnds(LogTimestampNow() + "\tEnd\t-\t-\t-\t-\t-\t-\t-\n")); }
};

std::mutex& logLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<ReportLog>& theLog() {
  static std::unique_ptr<ReportLog> log;
  return log;
}

}  // namespace

void StartReportLog(const std::string& folder) {
  std::lock_guard<std::mutex> hold(logLock());
  // A second start closes the old log before replacing it.
  if (theLog()) theLog()->close();
  theLog() = std::make_unique<ReportLog>();
  theLog()->setFolder(folder);
}

void StopReportLog() {
  std::lock_guard<std::mutex> hold(logLock());
  if (theLog()) theLog()->close();
  theLog().reset();
}

// The pattern must stay the same as in the ReportLog constructor, as the name is computed here and
// not asked of the log.
std::string GetReportLogFileName() { return FormatLocalTime("ZVAVGEN-Report-%y%m%d.log", LogClockNow()); }

void OpenReportLog() {
  std::lock_guard<std::mutex> hold(logLock());
  if (theLog()) theLog()->open();
}

void CloseReportLog() {
  std::lock_guard<std::mutex> hold(logLock());
  if (theLog()) theLog()->close();
}

void WriteDebugLog(std::string_view text) {
  std::lock_guard<std::mutex> hold(logLock());
  if (theLog()) theLog()->writeText(text);
}

}  // namespace zv::antivirus
