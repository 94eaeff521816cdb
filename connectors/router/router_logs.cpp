// The router's debug and activity log writers.
#include "connectors/router/router_logs.h"

#include <cstdarg>
#include <cstdio>

#include "connectors/router/router_settings.h"
#include "services/runtime/connector_logs.h"
#include "services/runtime/log_clock.h"

namespace zv::router {
namespace {

ConnectorLogs& logs() {
  static ConnectorLogs* instance = new ConnectorLogs(
      "ROUTER", [] { return Settings().DebugEnabled; }, [] { return Settings().ActivityLogEnabled; });
  return *instance;
}

void vwrite(const char* format, va_list args) {
  char text[8192];
  std::vsnprintf(text, sizeof text, format, args);
  WriteDebugLog(text);
}

void writeActivityText(const char* text) {
  if (!logs().activityWritten()) return;
  std::string line = LogTimestampNow() + "\t# " + (text ? text : "");
  if (logs().activityMode() != LOG_MODE_FILE) line += "\n";
  logs().writeActivity(line, line, line);
}

// Values of the activity line never carry its separators.
std::string field(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

void ConfigureRouterLogs() { logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory); }
void OpenRouterLogs() { logs().open(); }
void CloseRouterLogs() { logs().close(); }

void WriteDebugLog(const char* text) { logs().writeDebug(text, writeActivityText); }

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

void WriteActivityLogEntry(const std::string& item, const std::string& outcome, const std::string& recipient,
                           const std::string& destination) {
  if (!logs().activityWritten()) return;
  const std::string line = LogTimestampNow() + "\t" + field(item) + "\t" + field(outcome) + "\t" +
                           field(recipient) + "\t" + field(destination) + "\n";
  logs().writeActivity(line, line, line);
}

std::string GetDebugLogFileName() { return logs().debugFileName(); }
std::string GetActivityLogFileName() { return logs().activityFileName(); }

}  // namespace zv::router
