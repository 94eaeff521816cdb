// The connector's two daily logs on the framework's log files: the debug log
// "POC-Debug-%y%m%d.log" (mode `Debug Enabled`; 5 hands its lines to the
// activity log as comments) and the activity log "POC-Activity-%y%m%d.log"
// (mode `Activity Log Enabled`), where the connector writes only comments.
// Texts carry their own line end.
#pragma once

#include <cstdint>
#include <string>

#include "connectors/queue/debug_log_writer.h"

namespace zv::poc {

void ConfigureConnectorLogs();
void OpenConnectorLogs();
void CloseConnectorLogs();

void WriteDebugLog(const char* text);
// Formatted lines: WriteDebugLogFormat(kDebugLog, format, ...).
inline constexpr zv::queue::DebugLogWriter kDebugLog{&WriteDebugLog, 8192};
// A debug line with a threshold: written only while `Debug Log Level` is above it.
void WriteDebugLogAbove(uint32_t threshold, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteActivityLogComment(const char* text);
// The delivery lines that go to both logs (the activity copy only in file mode).
void WriteDebugAndActivity(const std::string& text);

std::string GetDebugLogFileName();
std::string GetActivityLogFileName();

}  // namespace zv::poc
