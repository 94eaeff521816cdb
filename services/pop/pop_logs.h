// The POP3 service's three logs on the framework's daily log files, each
// guarded by its named mutex: the debug log ("POP-Debug-%y%m%d.log", mode
// "Debug Enabled"; it rolls over before a line), the activity log file
// ("POP-Activity-%y%m%d.log"; the mode switch is activity_log.h) and the W3C
// extended log ("W3C Logging Enabled"); both roll over after a line. None of
// them creates its folder.
#pragma once

#include <cstdint>
#include <string>

// ProcessClockMilliseconds, the W3C time-taken clock.
#include "services/runtime/service_logs.h"

namespace zv::pop {

struct POP3Session;

// Start: the folders from the settings. Stop: the mutexes are let go, after
// which file-mode lines are dropped.
void ConfigurePOP3Logs();
void ReleasePOP3LogMutexes();

void WriteDebugLog(const char* text);
// Written even when the debug log is off: failures that stop the service.
void WriteDebugLogAlways(const char* text);
void OpenDebugLog();
void CloseDebugLog();

// The logging callback handed to the authentication provider, and its
// installation (SetLoggingFunction of the library).
void LibraryLogCallback(intptr_t fileNameBuffer, intptr_t debugLogFile, intptr_t mutex, int level, const char* text);
void InstallLibraryLogging(void* library);

// The activity file (mode 1 of activity_log.h).
void OpenActivityLogFile();
void CloseActivityLogFile();
// "%s\t%s\t%d\t%s\t%s\t%s\t%s\t%d\t%d" of the session, without a line end.
std::string FormatActivityLine(const POP3Session* session);
void WriteActivityLine(POP3Session* session);
// The activity line by "Activity Log Enabled": the file, the console or the
// debugger output (mode 4, the database, is activity_log.h's).
void RouteActivityLine(POP3Session* session);
// "%s\t# %s\n" of the text, without the line end.
std::string FormatActivityComment(const char* text);
void WriteActivityLogText(const char* text);

void OpenW3CLog();
void CloseW3CLog();
void WriteW3CLine(POP3Session* session);

}  // namespace zv::pop
