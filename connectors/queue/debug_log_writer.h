// A connector's formatted debug lines: the printf-style line is cut at the
// size of the connector's line buffer and handed to its debug log's writer
// (texts carry their own line end). Each connector names its writer once:
//
//   inline constexpr zv::queue::DebugLogWriter kDebugLog{&WriteDebugLog, 8192};
//   WriteDebugLogFormat(kDebugLog, "[%s] Processing Message for List (%s)\n", ...);
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace zv::queue {

struct DebugLogWriter {
  void (*write)(const char* text);
  size_t lineSize;  // a formatted line keeps at most lineSize - 1 bytes
};

// The formatted text, at most lineSize - 1 bytes of it.
std::string FormatDebugLine(size_t lineSize, const char* format, va_list args);

void WriteDebugLogFormat(const DebugLogWriter& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zv::queue
