// The settings-driven logs of a connector.
#include "connectors/queue/connector_log.h"

#include <utility>

#include "connectors/queue/debug_log_writer.h"
#include "services/runtime/log_clock.h"

using namespace zv::runtime;

namespace zv::queue {

// Routes debug lines through logs_, which hands the lines to be passed on to a callback that sends
// them to the activity log as a comment or as text, as passOn_ selects. The formatting calls end
// in write, while the activity calls build a line only when activityWritten allows it. logs_ is
// built from switches_, not from the moved-from parameter, so switches_ must stay declared before
// logs_.
ConnectorLog::ConnectorLog(const std::string& prefix, ConnectorLogSwitches switches, PassOn passOn)
    : switches_(std::move(switches)), passOn_(passOn),
      logs_(prefix, switches_.debugMode, switches_.activityMode) {}

void ConnectorLog::configure(const std::string& debugDirectory, const std::string& activityDirectory) {
  logs_.configure(debugDirectory, activityDirectory);
}

void ConnectorLog::open() { logs_.open(); }
void ConnectorLog::close() { logs_.close(); }

void ConnectorLog::write(const char* text) {
  logs_.writeDebug(text, [this](const char* passed) {
    if (passOn_ == PassOn::Comment)
      writeComment(passed);
    else
      writeText(passed);
  });
}

void ConnectorLog::writeFormat(const char* format, va_list args) {
  // The formatted string is a temporary that lives until write returns, so its pointer must not be
  // kept beyond the call.
  write(FormatDebugLine(8192, format, args).c_str());
}

void ConnectorLog::writeFormatAbove(uint32_t threshold, const char* format, va_list args) {
  // Equality is dropped too: with threshold 2, level 2 writes nothing and level 3 writes.
  if (switches_.debugLevel && switches_.debugLevel() <= threshold) return;
  writeFormat(format, args);
}

void ConnectorLog::writeComment(const char* text) {
  if (!activityWritten()) return;
  std::string line = LogTimestampNow() + "\t# " + (text ? text : "");
  if (activityMode() != LOG_MODE_FILE) line += "\n";
  logs_.writeActivity(line, line, line);
}

void ConnectorLog::writeText(const char* text) {
  if (!activityWritten()) return;
  const std::string stamp = LogTimestampNow();
  const std::string body = text ? text : "";
  logs_.writeActivity(stamp + "\t" + body, stamp + " " + body, body);
}

void ConnectorLog::writeLine(const std::string& line) {
  if (!activityWritten()) return;
  logs_.writeActivity(line, line, line);
}

}  // namespace zv::queue
