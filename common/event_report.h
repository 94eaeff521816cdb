// Event-log lines written in the name of the calling library.
#pragma once

#include <cstdint>

// Event types and numbers used by the suite.
#define EVENTLOG_ERROR_TYPE_CODE 1
#define EVENTLOG_WARNING_TYPE_CODE 2
#define EVENTLOG_INFORMATION_TYPE_CODE 4
#define ZV_EVENT_GENERAL 10000u
#define ZV_EVENT_DETAIL 0x40000001u

// The display name that ReportEventLog's first string names; each library
// sets its own once when it is loaded ("Zelvane Postoffice Provider", ...).
void SetLibraryDisplayName(const char* name);
const char* GetLibraryDisplayName();
void ReportEventLog(int type, const char* source, const char* category, uint32_t eventId, const char* text);
