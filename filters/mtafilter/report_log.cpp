/*
 * Writes the plug-in's report through DailyLogFile, adding the header, Start and End lines and a
 * delayed open. openOnFirstWrite only sets a flag; the first WriteDebugLog in file mode opens the
 * file and then writes. Texts of the DNS library come in through DNSLogCallback, pass the level
 * check and take the same way.
 */
#include "filters/mtafilter/report_log.h"

#include "common/mail_text_routines.h"
#include "services/runtime/log_clock.h"

using namespace zv::runtime;

namespace zv::mtafilter {

ReportLog::ReportLog(std::string folder, LogModeGetter mode, std::string mutexName)
    : DailyLogFile(kReportLogPattern, std::move(mode), std::move(mutexName)) {
  setFolder(std::move(folder));
  // A missing folder leaves the log closed.
  setCreateFolder(false);
}

ReportLog::~ReportLog() = default;

std::string ReportLog::TextMode(std::string_view text) { return zv::mailtext::textModeLineEnds(text); }

void ReportLog::writeOpenBanner() {
  writeRaw(TextMode("Time\tAction\tMessageID\tConnector\tFilter\tResult\tAccount\tSender\tIPAddress\tData\tSubject\n"));
  writeRaw(TextMode(LogTimestampNow() + "\tStart\t-\t-\t-\t-\t-\t-\t-\t-\n"));
}

void ReportLog::writeCloseBanner() { writeRaw(TextMode(LogTimestampNow() + "\tEnd\t-\t-\t-\t-\t-\t-\t-\t-\n")); }

void ReportLog::openOnFirstWrite() {
  // As open: only a log in file mode at this time gets its file.
  std::lock_guard<std::mutex> lock(opening_);
  openPending_ = mode() == LOG_MODE_FILE;
}

void ReportLog::WriteDebugLog(std::string_view text) {
  if (mode() == LOG_MODE_FILE) {
    // Flag and open stay under one lock, so threads that write at the same time open the file
    // once.
    std::lock_guard<std::mutex> lock(opening_);
    if (openPending_) {
      openPending_ = false;
      open();
    }
  }
  if (mode() == LOG_MODE_FILE)
    write(TextMode(text));
  else if (mode() != LOG_MODE_PASS_ON)
    write(text);
}

int ReportLog::WriteDnsText(int level, std::string_view text) {
  // Both sides are signed here, so a negative level is not turned into a huge unsigned number;
  // with a limit of 5, level 5 passes and 8 is dropped.
  if (level > static_cast<int64_t>(dnsLevelLimit_)) return 0;
  WriteDebugLog(text);
  return 1;
}

void DNSLogCallback(intptr_t context, intptr_t, intptr_t, int level, const char* text) {
  auto* log = reinterpret_cast<ReportLog*>(context);
  if (log != nullptr && text != nullptr) log->WriteDnsText(level, text);
}

}  // namespace zv::mtafilter
