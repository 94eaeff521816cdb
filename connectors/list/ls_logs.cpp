// The list connector's debug and activity log writers.
#include "connectors/list/ls_logs.h"

#include <cstdarg>
#include <cstdio>

#include "connectors/list/ls_settings.h"
#include "services/runtime/connector_logs.h"
#include "services/runtime/log_clock.h"

namespace zv::lists {
namespace {

ConnectorLogs& logs() {
  static ConnectorLogs* instance = new ConnectorLogs(
      "LS", [] { return Settings().DebugEnabled; }, [] { return Settings().ActivityLogEnabled; });
  return *instance;
}

}  // namespace

void ConfigureListLogs() {
  logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory);
}

void OpenListLogs() {
  logs().open();
}

void CloseListLogs() {
  logs().close();
}

void WriteDebugLog(const char* text) { logs().writeDebug(text, WriteActivityLogText); }

void WriteDebugLogFormat(const char* format, ...) {
  char text[8192];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WriteDebugLog(text);
}

void WriteActivityLogText(const char* text) {
  if (!logs().activityWritten()) return;
  const std::string stamp = LogTimestampNow();
  const std::string body = text ? text : "";
  logs().writeActivity(stamp + "\t" + body, stamp + " " + body, body);
}

void WriteActivityLogEntry(const MessageContext& record, const std::string& outcome, const std::string& postoffice,
                           const std::string& list) {
  if (!logs().activityWritten()) return;
  const std::string line = LogTimestampNow() + "\tLS\t" + outcome + "\t" + postoffice + "\t" + list + "\t" +
                           std::string(zv::queue::FieldText(record.MessageID)) + "\t" +
                           std::string(zv::queue::FieldText(record.Sender)) + "\n";
  logs().writeActivity(line, line, line);
}

std::string GetDebugLogFileName() { return logs().debugFileName(); }
std::string GetActivityLogFileName() { return logs().activityFileName(); }

}  // namespace zv::lists
