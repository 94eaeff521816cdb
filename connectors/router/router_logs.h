// The router's two daily logs on the framework's connector logs: the debug
// log "ROUTER-Debug-%y%m%d.log" (mode `Debug Enabled`; 5 hands its lines to
// the activity log as comments) and the activity log
// "ROUTER-Activity-%y%m%d.log" (mode `Activity Log Enabled`), one line per
// recipient handed on or given up. Texts carry their own line end.
#pragma once

#include <cstdint>
#include <string>

#include "connectors/queue/debug_log_writer.h"

namespace zv::router {

void ConfigureRouterLogs();
void OpenRouterLogs();
void CloseRouterLogs();

void WriteDebugLog(const char* text);
// Formatted lines: WriteDebugLogFormat(kDebugLog, format, ...).
inline constexpr zv::queue::DebugLogWriter kDebugLog{&WriteDebugLog, 8192};
// Written only while `Debug Log Level` is above the threshold.
void WriteDebugLogAbove(uint32_t threshold, const char* format, ...) __attribute__((format(printf, 2, 3)));
// time, item, outcome (QUEUED, SENT, DEFERRED, FAILED, BADMAIL), recipient,
// where it went, TAB-separated.
void WriteActivityLogEntry(const std::string& item, const std::string& outcome, const std::string& recipient,
                           const std::string& destination);

std::string GetDebugLogFileName();
std::string GetActivityLogFileName();

}  // namespace zv::router
