// The IMAP service's three logs on the framework's daily log files: the
// debug log (free text, "Debug Enabled"), the activity log (one tab-separated
// line per command, "Activity Log Enabled") and the W3C extended log ("W3C
// Logging Enabled"), each guarded by its named mutex. Per-command lines are
// written by FinishCommand when the log's mode setting is 1, per send by
// WriteCommandLogs when it is 0.
#pragma once

#include <cstdint>

// ProcessClockMilliseconds, the clock of the command timing.
#include "services/runtime/service_logs.h"

namespace zv::imap {

struct Session;

// Creates the three named mutexes (once per process).
void CreateIMAPLogMutexes();
// Start: activity, W3C and debug log; stop closes them in the same order.
void OpenIMAPLogs();
void CloseIMAPLogs();

void WriteDebugLog(const char* text);
// Written even when the debug log is off: failures that stop the service.
void WriteDebugLogAlways(const char* text);
void WriteDebugLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes when "Debug Log Level" is at least level. Returns 1.
int WriteDebugLogLevel(int level, const char* text);
void WriteActivityLogText(const char* text);

int WriteActivityLine(Session& session);
void WriteW3CLine(Session& session);
void TrimLogTexts(Session& session);
int StartCommandTiming(Session& session);
int FinishCommand(Session& session);
int WriteCommandLogs(Session& session);

}  // namespace zv::imap
