// The daily logs of a connector.
#include "services/runtime/connector_logs.h"

#include "services/runtime/log_clock.h"

namespace zv::runtime {

namespace {

// Sends a connector's debug and activity text wherever each log's mode points at that moment,
// leaving files, locks and roll-over to ServiceLogs. The folders are set with configure, then open
// starts the files. With these flags a write never opens a file itself: a line for a closed file
// is dropped, and the change to a new day's file comes only after a line has been written.
constexpr int kFileFlags = ServiceLogs::RequireOpen | ServiceLogs::RollOverAfter;

ServiceLogNames namesOf(const std::string& prefix, const std::function<uint32_t()>& debugMode,
                        const std::function<uint32_t()>& activityMode) {
  ServiceLogNames names;
  names.DebugPattern = prefix + "-Debug-%y%m%d.log";
  names.DebugMode = debugMode;
  names.ActivityPattern = prefix + "-Activity-%y%m%d.log";
  names.ActivityMode = activityMode;
  // Mode 0 is off: a connector keeps no W3C log, though ServiceLogs takes settings for one.
  names.W3CMode = [] { return 0u; };
  names.W3CRolloverFrequency = [] { return 0u; };
  return names;
}

}  // namespace

// The names are built from the members because the parameters are already moved from; debugMode_
// and activityMode_ must stay declared before logs_.
ConnectorLogs::ConnectorLogs(const std::string& prefix, std::function<uint32_t()> debugMode,
                             std::function<uint32_t()> activityMode)
    : debugMode_(std::move(debugMode)), activityMode_(std::move(activityMode)),
      logs_(namesOf(prefix, debugMode_, activityMode_)) {}

void ConnectorLogs::configure(const std::string& debugDirectory, const std::string& activityDirectory) {
  logs_.configure(debugDirectory, activityDirectory, {}, {});
}

void ConnectorLogs::open() {
  logs_.open(logs_.activity());
  logs_.open(logs_.debug());
}

void ConnectorLogs::close() {
  logs_.close(logs_.activity());
  logs_.close(logs_.debug());
}

void ConnectorLogs::writeDebug(const char* text, const std::function<void(const char*)>& passOn) {
  if (!text) text = "";
  const uint32_t mode = debugMode_();
  // passOn must hold a function here, as calling an empty one throws; it gets the text without a
  // stamp.
  if (mode == LOG_MODE_PASS_ON) {
    passOn(text);
    return;
  }
  const std::string stamp = LogTimestampNow();
  logs_.route(logs_.debug(), mode, stamp + "\t" + text, kFileFlags, stamp + " " + text, text);
}

// Pass-on does not count as written, since route has no case for it.
bool ConnectorLogs::activityWritten() const {
  const uint32_t mode = activityMode_();
  return mode == LOG_MODE_FILE || mode == LOG_MODE_CONSOLE || mode == LOG_MODE_DEBUGGER;
}

void ConnectorLogs::writeActivity(const std::string& fileLine, const std::string& consoleLine,
                                  const std::string& debuggerLine) {
  if (!activityWritten()) return;
  logs_.route(logs_.activity(), activityMode_(), fileLine, kFileFlags, consoleLine, debuggerLine);
}

}  // namespace zv::runtime
