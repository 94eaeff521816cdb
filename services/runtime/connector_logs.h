// The two daily logs of a connector: <prefix>-Debug-%y%m%d.log and
// <prefix>-Activity-%y%m%d.log, each written in the mode its setting has at
// the time of the write (file, console, debugger, pass-on to the activity
// log for the debug log, or nowhere). Built once per process and never
// destroyed, so delivery threads may still write while the process ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/runtime/service_logs.h"

namespace zv::runtime {

class ConnectorLogs {
 public:
  ConnectorLogs(const std::string& prefix, std::function<uint32_t()> debugMode, std::function<uint32_t()> activityMode);

  void configure(const std::string& debugDirectory, const std::string& activityDirectory);
  void open();
  void close();

  // A debug line after its time stamp; in pass-on mode handed to passOn.
  void writeDebug(const char* text, const std::function<void(const char*)>& passOn);
  // An activity line in the form each mode writes, when the activity mode
  // writes anywhere.
  void writeActivity(const std::string& fileLine, const std::string& consoleLine, const std::string& debuggerLine);
  // The activity log writes somewhere (file, console or debugger).
  bool activityWritten() const;
  uint32_t activityMode() const { return activityMode_(); }

  std::string debugFileName() { return logs_.debug().formName(); }
  std::string activityFileName() { return logs_.activity().formName(); }

 private:
  std::function<uint32_t()> debugMode_;
  std::function<uint32_t()> activityMode_;
  ServiceLogs logs_;
};

}  // namespace zv::runtime
