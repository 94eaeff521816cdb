// The report text sink of the scanning core.
#include "filters/antivirus/report_sink.h"

#include <cstdio>
#include <mutex>

namespace zv::antivirus {

namespace {

// Passes report texts to one process-wide writer, or to standard output while none is set. The
// lock is held during the writer's call, so texts do not mix, but a writer must not call these
// functions itself.
std::mutex& writerLock() {
  static std::mutex lock;
  return lock;
}

ReportWriter& currentWriter() {
  static ReportWriter writer;
  return writer;
}

}  // namespace

void SetReportWriter(ReportWriter writer) {
  std::lock_guard<std::mutex> hold(writerLock());
  currentWriter() = std::move(writer);
}

void WriteReportText(const std::string& text) {
  std::lock_guard<std::mutex> hold(writerLock());
  if (currentWriter()) {
    currentWriter()(text);
    return;
  }
  fwrite(text.data(), 1, text.size(), stdout);
  fflush(stdout);
}

}  // namespace zv::antivirus
