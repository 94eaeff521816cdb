// The TLS layer's diagnostic hook.
#include "tls/tls_output.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace zv::tls {

namespace {

// Formats printf-style text and passes it to the registered writer, or to standard output for
// console lines. The writer pointer is atomic, so it can be replaced while other threads log.
std::atomic<TlsLogWriter> g_writer{nullptr};

}  // namespace

void SetTlsLogWriter(TlsLogWriter writer) { g_writer.store(writer); }

namespace {

std::string formatText(const char* format, va_list args) {
  // Measuring uses up an argument list, so it works on a copy and leaves args for the second pass.
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

void TlsDebugLog(const char* format, ...) {
  // Loaded once, so the pointer tested is the pointer called.
  const TlsLogWriter writer = g_writer.load();
  if (!writer) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  writer(text.c_str());
}

void TlsConsolePrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = formatText(format, args);
  va_end(args);
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace zv::tls
