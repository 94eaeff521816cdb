// The list connector's two daily logs: the debug log "LS-Debug-%y%m%d.log"
// (mode `Debug Enabled`; 5 hands its texts to the activity log) and the
// activity log "LS-Activity-%y%m%d.log" (mode `Activity Log Enabled`), one
// line per outcome of a list recipient. Texts carry their own line end.
#pragma once

#include <string>

#include "connectors/queue/debug_log_writer.h"

#include "connectors/queue/message_context.h"

namespace zv::lsc {

void ConfigureListLogs();
void OpenListLogs();
void CloseListLogs();

void WriteDebugLog(const char* text);
// Formatted lines: WriteDebugLogFormat(kDebugLog, format, ...).
inline constexpr zv::queue::DebugLogWriter kDebugLog{&WriteDebugLog, 8192};
void WriteActivityLogText(const char* text);
// time, LS, outcome, postoffice, list name, item id, sender, TAB-separated.
void WriteActivityLogEntry(const MessageContext& record, const std::string& outcome, const std::string& postoffice,
                           const std::string& list);

std::string GetDebugLogFileName();
std::string GetActivityLogFileName();

}  // namespace zv::lsc
