// The connector's three logs on the framework's daily log files, each under
// its named mutex ("POPCDebugLog", "POPCActivityLog", "POPCW3CLog", waits of
// at most 5000 ms): the debug log "POPC-Debug-%y%m%d.log", the activity log
// "POPC-Activity-%y%m%d.log" (one line per command exchange) and the W3C
// extended log. Modes are read for every line; no log creates its folder.
#pragma once

#include <string>

#include "connectors/queue/debug_log_writer.h"

namespace zv::popc {

struct RetrievalContext;

// Start: folders and W3C fields from the settings. Stop: the mutexes are let
// go and file lines written after that are dropped.
void ConfigureRetrievalLogs();
void ReleaseRetrievalLogs();

void OpenDebugLog();
void CloseDebugLog();
void OpenActivityLog();
void CloseActivityLog();
void OpenW3CLog();
void CloseW3CLog();

void WriteDebugLog(const char* text);
// Formatted lines: WriteDebugLogFormat(kDebugLog, format, ...).
inline constexpr zv::queue::DebugLogWriter kDebugLog{&WriteDebugLog, 4096};

// One command exchange of the context.
void WriteActivityLogLine(RetrievalContext& context);
// A free-text line (debug mode 5); the text carries its line end.
void WriteActivityLogText(const char* text);

// The W3C line of the context's last exchange: text values get "+" for
// blanks in the context's own fields; the time taken is set and the start
// tick restarted.
void WriteW3CLogLine(RetrievalContext& context);
// The "#Fields:" list of the switches as read at start.
std::string W3CFieldsHeader();
// The line for the context, as WriteW3CLogLine writes it (without line end).
std::string BuildW3CLine(RetrievalContext& context);
// "stamp<TAB>agent<TAB>socket..." without the line end.
std::string FormatActivityLine(const RetrievalContext& context);

}  // namespace zv::popc
