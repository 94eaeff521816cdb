// The framework's debug-log hook and its console and debugger output.
#include "services/runtime/framework_output.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tls/tls_output.h"

namespace zv::runtime {

namespace {

// Formats printf-style diagnostics and hands them to whichever writer is registered. The two
// writers are separate atomics, so they can be changed while other threads print. Without a writer
// a debug-log line is dropped before it is formatted, while a console line goes to standard
// output.
std::atomic<FrameworkLogWriter> g_writer{nullptr};
std::atomic<FrameworkLogWriter> g_consoleWriter{nullptr};

// Tries a stack buffer first and formats again only when the text is too long. The first pass uses
// a copy because vsnprintf uses up its va_list, and args is still needed for the second.
std::string formatText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[1024];
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  // n leaves out the NUL: 1023 characters still fit, 1024 take the second pass.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

}  // namespace

void SetFrameworkDebugLogWriter(FrameworkLogWriter writer) {
  g_writer.store(writer);
  // The TLS layer below writes its lines to the same log.
  zv::tls::SetTlsLogWriter(writer);
}

FrameworkLogWriter GetFrameworkDebugLogWriter() { return g_writer.load(); }

void SetConsoleWriter(FrameworkLogWriter writer) { g_consoleWriter.store(writer); }

void FrameworkDebugLog(const char* format, ...) {
  // Loaded once, so a writer reset to null by another thread cannot slip in between the test and
  // the call.
  const FrameworkLogWriter writer = g_writer.load();
  if (!writer) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  writer(text.c_str());
}

void ConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  if (const FrameworkLogWriter writer = g_consoleWriter.load()) {
    writer(text.c_str());
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void OutputDebugString(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

}  // namespace zv::runtime
