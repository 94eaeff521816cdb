// The engine's events in the event log (source "Zelvane"), and the access-error
// report that names the resource, the user and the system's error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zv::tab {

// Writes `text` as an event of the given type (EVENTLOG_*_TYPE_CODE) and
// number (ZV_EVENT_GENERAL or ZV_EVENT_DETAIL) under source "Zelvane".
void ReportTableEvent(int type, uint32_t eventId, const std::string& text);

// "<host name>\<user name>" of the process's effective user, 1; empty output
// and 0 when the user cannot be looked up.
int GetImpersonatedUserName(std::string& output);

// Writes the access-error event for `resource`, with the thread's last error
// (zv::path::lastError) as the reported error.
void ReportTableAccessError(std::string_view resource);

}  // namespace zv::tab
