// The remote administration client's trace: what a call compresses, encodes
// and decodes, by size, never a payload. The lines go only to the logging
// callback the library was handed (a front's SetLoggingFunction: the debug
// log of the service that loaded it), at level 9; a process that handed
// none, such as zelvane-admin, gets no trace at all.
#pragma once

#include <cstdint>

#include "common/logging_hook.h"

inline constexpr int kRemoteAdminTraceLevel = 9;

// The callback of later trace lines (the latest one given; null: none).
void RemoteAdmin_SetTraceCallback(ZvLoggingCallback callback, intptr_t callerValue, intptr_t extra1, intptr_t extra2);
// One trace line, formatted; dropped when no callback is set.
void RemoteAdminTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
