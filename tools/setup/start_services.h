// Starts the suite's services of a new installation: each program that the
// application directory holds is registered with its own -install, started
// through the service layer, and watched until every port it is configured
// for is served by it (then it counts as started) or it reports an error in
// the event log, stops, or the deadline passes (then it failed, and a
// service left half up is stopped again). A service without ports (the POP
// retrieval connector) is started once it reports running.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/settings/setting.h"
#include "tools/setup/service_ports.h"

namespace zv::setup {

struct ServiceProgram {
  const char* program;      // file in the application directory
  const char* serviceName;  // as the program registers itself
  // The ServiceName of its key, which lists it (the run command's value is
  // the service name).
  const zv::settings::Setting& serviceNameSetting;
  const ServicePortSettings* ports;  // null: a service without ports
};

const std::vector<ServiceProgram>& suiteServices();

// Writes the ServiceName values that service control enumerates, of the
// programs the application directory holds.
void registerServiceNames(const std::string& appDirectory);
// A ServiceName that registerServiceNames writes (the configuration leaves
// it to it).
bool isRegisteredServiceName(const zv::settings::Setting& setting);

struct StartedService {
  std::string serviceName;
  bool running = false;
  std::string detail;  // "started on ...", "failed: ..."
};

// A generous deadline: a loaded machine may take a while to start them.
inline constexpr int kDefaultStartTimeoutSeconds = 60;

std::vector<StartedService> startServices(const std::string& appDirectory,
                                          int timeoutSeconds = kDefaultStartTimeoutSeconds);
// Stops every running service of the list; returns what it did.
std::vector<StartedService> stopServices();

}  // namespace zv::setup
