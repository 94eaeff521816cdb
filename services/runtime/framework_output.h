// Where the framework's own diagnostic lines go. Texts "for the debug log"
// go to the writer the service registers (its WriteDebugLog); without one
// they are dropped. Console lines go to standard output, which a service
// shows only when it runs with -debug; debugger output goes to standard error.
#pragma once

namespace zv::runtime {

using FrameworkLogWriter = void (*)(const char* text);

void SetFrameworkDebugLogWriter(FrameworkLogWriter writer);
FrameworkLogWriter GetFrameworkDebugLogWriter();
// Console lines go to the writer set here instead of standard output (null:
// standard output again); a test keeps them out of its own output.
void SetConsoleWriter(FrameworkLogWriter writer);

// printf-style; the text carries its own line end.
void FrameworkDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The stand-in for the debugger output channel.
void OutputDebugString(const char* text);

}  // namespace zv::runtime
