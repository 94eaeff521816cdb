// The connectors' formatted debug lines.
#include "connectors/queue/debug_log_writer.h"

#include <algorithm>
#include <cstdio>

namespace zv::queue {

// Turns printf-style arguments into text cut to a connector's line size, and hands it to that
// connector's writer.
std::string FormatDebugLine(size_t lineSize, const char* format, va_list args) {
  std::string text(lineSize, '\0');
  const int length = std::vsnprintf(text.data(), text.size(), format, args);
  // vsnprintf returns the untruncated length: with lineSize 8, a ten-byte text keeps 7. An error
  // gives empty text.
  text.resize(length < 0 ? 0 : std::min(static_cast<size_t>(length), lineSize ? lineSize - 1 : 0));
  return text;
}

void WriteDebugLogFormat(const DebugLogWriter& log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatDebugLine(log.lineSize, format, args);
  va_end(args);
  log.write(text.c_str());
}

}  // namespace zv::queue
