// The connector's debug and activity log writers.
#include "connectors/postoffice/poc_logs.h"

#include <cstdarg>
#include <cstdio>

#include "connectors/postoffice/poc_settings.h"
#include "services/runtime/connector_logs.h"
#include "services/runtime/log_clock.h"

namespace zv::postoffice {
namespace {

ConnectorLogs& logs() {
  static ConnectorLogs* instance = new ConnectorLogs(
      "POC", [] { return Settings().DebugEnabled; }, [] { return Settings().ActivityLogEnabled; });
  return *instance;
}

void vwrite(const char* format, va_list args) {
  char text[8192];
  std::vsnprintf(text, sizeof text, format, args);
  WriteDebugLog(text);
}

}  // namespace

void ConfigureConnectorLogs() {
  logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory);
}

void OpenConnectorLogs() {
  logs().open();
}

void CloseConnectorLogs() {
  logs().close();
}

void WriteDebugLog(const char* text) { logs().writeDebug(text, WriteActivityLogComment); }

void WriteDebugLogFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwrite(format, args);
  va_end(args);
}

void WriteDebugLogAbove(uint32_t threshold, const char* format, ...) {
  if (Settings().DebugLogLevel <= threshold) return;
  va_list args;
  va_start(args, format);
  vwrite(format, args);
  va_end(args);
}

void WriteActivityLogComment(const char* text) {
  if (!logs().activityWritten()) return;
  std::string line = LogTimestampNow() + "\t# " + (text ? text : "");
  if (logs().activityMode() != LOG_MODE_FILE) line += "\n";
  logs().writeActivity(line, line, line);
}

void WriteDebugAndActivity(const std::string& text) {
  WriteDebugLog(text.c_str());
  if (Settings().ActivityLogEnabled == LOG_MODE_FILE) WriteActivityLogComment(text.c_str());
}

std::string GetDebugLogFileName() { return logs().debugFileName(); }
std::string GetActivityLogFileName() { return logs().activityFileName(); }

}  // namespace zv::postoffice
