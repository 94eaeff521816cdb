// The connector's debug and activity log writers.
#include "connectors/postoffice/poc_logs.h"

#include <cstdarg>

#include "connectors/postoffice/poc_settings.h"
#include "connectors/queue/connector_log.h"

using namespace zv::runtime;

namespace zv::poc {
namespace {

// The log is built on first use and never deleted, so lines written while the process's static
// objects are destroyed still find it. The lambdas call Settings() whenever the log evaluates them
// instead of capturing values here.
zv::queue::ConnectorLog& logs() {
  static zv::queue::ConnectorLog* instance =
      new zv::queue::ConnectorLog("POC",
                                  {[] { return Settings().DebugEnabled; }, [] { return Settings().ActivityLogEnabled; },
                                   [] { return Settings().DebugLogLevel; }},
                                  zv::queue::ConnectorLog::PassOn::Comment);
  return *instance;
}

}  // namespace

// Passes the directories as Settings() holds them at this moment, so LoadConnectorSettings must
// have run before it.
void ConfigureConnectorLogs() { logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory); }
void OpenConnectorLogs() { logs().open(); }
void CloseConnectorLogs() { logs().close(); }

void WriteDebugLog(const char* text) { logs().write(text); }


void WriteDebugLogAbove(uint32_t threshold, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logs().writeFormatAbove(threshold, format, args);
  va_end(args);
}

void WriteActivityLogComment(const char* text) { logs().writeComment(text); }

void WriteDebugAndActivity(const std::string& text) {
  WriteDebugLog(text.c_str());
  // Any activity log mode other than LOG_MODE_FILE skips this direct copy; the debug write above
  // is made whatever that mode is.
  if (Settings().ActivityLogEnabled == LOG_MODE_FILE) WriteActivityLogComment(text.c_str());
}

std::string GetDebugLogFileName() { return logs().debugFileName(); }
std::string GetActivityLogFileName() { return logs().activityFileName(); }

}  // namespace zv::poc
