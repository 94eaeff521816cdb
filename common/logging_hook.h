// Forwarding of SetLoggingFunction to a loaded library.
#pragma once

#include <cstdint>

// SetLoggingFunction forwarding: passes the four arguments to the export of
// the same name in library (a handle from zv::loader); 0 without library or export.
using ZvLoggingCallback = void (*)(intptr_t callerValue, intptr_t extra1, intptr_t extra2, int code,
                                   const char* text);
int ForwardSetLoggingFunction(void* library, intptr_t callerValue, ZvLoggingCallback callback,
                              intptr_t extra1, intptr_t extra2);
