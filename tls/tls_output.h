// Where the TLS layer's diagnostic lines go: to the writer the program
// registers (a service's debug log, through the framework's output), or
// nowhere without one.
#pragma once

namespace zv::tls {

using TlsLogWriter = void (*)(const char* text);

void SetTlsLogWriter(TlsLogWriter writer);
// printf-style; the text carries its own line end.
void TlsDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style, on standard output (shown when a service runs with -debug).
void TlsConsolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zv::tls
