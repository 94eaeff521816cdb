// The list connector's debug and activity log writers.
#include "connectors/list/ls_logs.h"

#include <cstdarg>
#include <cstdio>

#include "connectors/list/ls_settings.h"
#include "services/framework/log_clock.h"
#include "services/framework/service_logs.h"

namespace zv::lists {
namespace {

ServiceLogNames logNames() {
  ServiceLogNames names;
  names.DebugPattern = "LS-Debug-%y%m%d.log";
  names.DebugMode = [] { return Settings().DebugEnabled; };
  names.ActivityPattern = "LS-Activity-%y%m%d.log";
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

constexpr int kFileFlags = ServiceLogs::RequireOpen | ServiceLogs::RollOverAfter;

}  // namespace

void ConfigureListLogs() {
  logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory, {}, {});
}

void OpenListLogs() {
  logs().open(logs().activity());
  logs().open(logs().debug());
}

void CloseListLogs() {
  logs().close(logs().activity());
  logs().close(logs().debug());
}

void WriteDebugLog(const char* text) {
  if (!text) text = "";
  const uint32_t mode = Settings().DebugEnabled;
  if (mode == LOG_MODE_PASS_ON) {
    WriteActivityLogText(text);
    return;
  }
  const std::string stamp = LogTimestampNow();
  logs().route(logs().debug(), mode, stamp + "\t" + text, kFileFlags, stamp + " " + text, text);
}

void WriteDebugLogFormat(const char* format, ...) {
  char text[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteDebugLog(text);
}

void WriteActivityLogText(const char* text) {
  const uint32_t mode = Settings().ActivityLogEnabled;
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) return;
  const std::string stamp = LogTimestampNow();
  const std::string body = text ? text : "";
  logs().route(logs().activity(), mode, stamp + "\t" + body, kFileFlags, stamp + " " + body, body);
}

void WriteActivityLogEntry(const MessageContext& record, const std::string& outcome, const std::string& postoffice,
                           const std::string& list) {
  const uint32_t mode = Settings().ActivityLogEnabled;
  if (mode != LOG_MODE_FILE && mode != LOG_MODE_CONSOLE && mode != LOG_MODE_DEBUGGER) return;
  const std::string line = LogTimestampNow() + "\tLS\t" + outcome + "\t" + postoffice + "\t" + list + "\t" +
                           std::string(zv::queue::FieldText(record.MessageID)) + "\t" +
                           std::string(zv::queue::FieldText(record.Sender)) + "\n";
  logs().route(logs().activity(), mode, line, kFileFlags, line, line);
}

std::string GetDebugLogFileName() { return logs().debug().formName(); }
std::string GetActivityLogFileName() { return logs().activity().formName(); }

}  // namespace zv::lists
