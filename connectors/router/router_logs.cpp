// The router's debug and activity log writers.
#include "connectors/router/router_logs.h"

#include <cstdarg>

#include "connectors/queue/connector_log.h"
#include "connectors/router/router_settings.h"
#include "services/runtime/log_clock.h"

using namespace zv::runtime;

namespace zv::router {
namespace {

// Built on first use and never deleted, so lines written while static objects are being destroyed
// at exit still find a live object. The switches go in as functions: each call of one reads the
// settings of that moment.
zv::queue::ConnectorLog& logs() {
  static zv::queue::ConnectorLog* instance =
      new zv::queue::ConnectorLog("ROUTER",
                                  {[] { return Settings().DebugEnabled; }, [] { return Settings().ActivityLogEnabled; },
                                   [] { return Settings().DebugLogLevel; }},
                                  zv::queue::ConnectorLog::PassOn::Comment);
  return *instance;
}

// Values of the activity line never carry its separators.
std::string field(const std::string& text) {
  std::string out = text;
  // Each separator becomes one blank: "a\tb" is written as "a b", so a value cannot add a column
  // or start a second line.
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

// The folders are read here, at the call, so LoadRouterSettings has to run first;
// StartRouterService keeps that order.
void ConfigureRouterLogs() { logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory); }
void OpenRouterLogs() { logs().open(); }
void CloseRouterLogs() { logs().close(); }

void WriteDebugLog(const char* text) { logs().write(text); }


void WriteDebugLogAbove(uint32_t threshold, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logs().writeFormatAbove(threshold, format, args);
  va_end(args);
}

void WriteActivityLogEntry(const std::string& item, const std::string& outcome, const std::string& recipient,
                           const std::string& destination) {
  // Tested first so that no time stamp or line is put together when the activity log is not being
  // written.
  if (!logs().activityWritten()) return;
  logs().writeLine(LogTimestampNow() + "\t" + field(item) + "\t" + field(outcome) + "\t" + field(recipient) + "\t" +
                   field(destination) + "\n");
}

std::string GetDebugLogFileName() { return logs().debugFileName(); }
std::string GetActivityLogFileName() { return logs().activityFileName(); }

}  // namespace zv::router
