// The connector's debug and activity log writers.
#include "connectors/postoffice/poc_logs.h"

#include <cstdarg>
#include <cstdio>

#include "connectors/postoffice/poc_settings.h"
#include "services/framework/log_clock.h"
#include "services/framework/service_logs.h"

namespace zv::postoffice {
namespace {

ServiceLogNames logNames() {
  ServiceLogNames names;
  names.DebugPattern = "POC-Debug-%y%m%d.log";
  names.DebugMode = [] { return Settings().DebugEnabled; };
  names.ActivityPattern = "POC-Activity-%y%m%d.log";
  names.ActivityMode = [] { return Settings().ActivityLogEnabled; };
  names.W3CMode = [] { return 0u; };
  names.W3CRolloverFrequency = [] { return 0u; };
  return names;
}

// Delivery threads may still write while the process ends: never destroyed.
ServiceLogs& logs() {
  static ServiceLogs* instance = new ServiceLogs(logNames());
  return *instance;
}

constexpr int kDebugFileFlags = ServiceLogs::RequireOpen | ServiceLogs::RollOverAfter;
constexpr int kActivityFileFlags = ServiceLogs::RequireOpen | ServiceLogs::RollOverAfter;

void vwrite(const char* format, va_list args) {
  char text[8192];
  std::vsnprintf(text, sizeof text, format, args);
  WriteDebugLog(text);
}

}  // namespace

void ConfigureConnectorLogs() {
  logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory, {}, {});
}

void OpenConnectorLogs() {
  logs().open(logs().activity());
  logs().open(logs().debug());
}

void CloseConnectorLogs() {
  logs().close(logs().activity());
  logs().close(logs().debug());
}

void WriteDebugLog(const char* text) {
  if (!text) text = "";
  const uint32_t mode = Settings().DebugEnabled;
  if (mode == LOG_MODE_PASS_ON) {
    WriteActivityLogComment(text);
    return;
  }
  const std::string stamp = LogTimestampNow();
  const std::string fileLine = stamp + "\t" + text;
  logs().route(logs().debug(), mode, fileLine, kDebugFileFlags, stamp + " " + text, text);
}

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
  const uint32_t mode = Settings().ActivityLogEnabled;
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) return;
  std::string line = LogTimestampNow() + "\t# " + (text ? text : "");
  if (mode != LOG_MODE_FILE) line += "\n";
  logs().route(logs().activity(), mode, line, kActivityFileFlags, line, line);
}

void WriteDebugAndActivity(const std::string& text) {
  WriteDebugLog(text.c_str());
  if (Settings().ActivityLogEnabled == LOG_MODE_FILE) WriteActivityLogComment(text.c_str());
}

std::string GetDebugLogFileName() { return logs().debug().formName(); }
std::string GetActivityLogFileName() { return logs().activity().formName(); }

}  // namespace zv::postoffice
