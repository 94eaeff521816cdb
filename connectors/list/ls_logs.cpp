// The list connector's debug and activity log writers.
#include "connectors/list/ls_logs.h"

#include "connectors/list/ls_settings.h"
#include "connectors/queue/connector_log.h"
#include "services/runtime/log_clock.h"

using namespace zv::runtime;

namespace zv::lsc {
namespace {

// The connector has no debug level: every debug line is written.
zv::queue::ConnectorLog& logs() {
  // Built on first use and never deleted, so a thread that still writes while the process exits
  // finds a live log. The modes are passed as functions over Settings(), not as values fixed when
  // the log is made.
  static zv::queue::ConnectorLog* instance = new zv::queue::ConnectorLog(
      "LS", {[] { return Settings().DebugEnabled; }, [] { return Settings().ActivityLogEnabled; }, {}},
      zv::queue::ConnectorLog::PassOn::Text);
  return *instance;
}

}  // namespace

// Takes both folders from Settings(), so ReadListConnectorSettings has to run first;
// StartListConnector then calls this before OpenListLogs.
void ConfigureListLogs() { logs().configure(Settings().DebugLogFileDirectory, Settings().ActivityLogDirectory); }
void OpenListLogs() { logs().open(); }
void CloseListLogs() { logs().close(); }

void WriteDebugLog(const char* text) { logs().write(text); }


void WriteActivityLogText(const char* text) { logs().writeText(text); }

void WriteActivityLogEntry(const MessageContext& record, const std::string& outcome, const std::string& postoffice,
                           const std::string& list) {
  // Tested before the line is put together, so a switched-off activity log costs neither a
  // timestamp nor the string building.
  if (!logs().activityWritten()) return;
  logs().writeLine(LogTimestampNow() + "\tLS\t" + outcome + "\t" + postoffice + "\t" + list + "\t" +
                   std::string(zv::queue::FieldText(record.MessageID)) + "\t" +
                   std::string(zv::queue::FieldText(record.Sender)) + "\n");
}

std::string GetDebugLogFileName() { return logs().debugFileName(); }
std::string GetActivityLogFileName() { return logs().activityFileName(); }

}  // namespace zv::lsc
