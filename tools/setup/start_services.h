// Starts the suite's services of a new installation: each program that the
// application directory holds is registered with its own -install and
// started through the service layer.
#pragma once

#include <string>
#include <vector>

namespace zv::setup {

struct ServiceProgram {
  const char* program;      // file in the application directory
  const char* serviceName;  // as the program registers itself
  const char* areaKey;      // key below the root whose ServiceName lists it
};

const std::vector<ServiceProgram>& suiteServices();

// Writes the ServiceName values that service control enumerates.
void registerServiceNames(const std::string& appDirectory);

struct StartedService {
  std::string serviceName;
  bool running = false;
  std::string detail;
};

std::vector<StartedService> startServices(const std::string& appDirectory);
// Stops every running service of the list; returns what it did.
std::vector<StartedService> stopServices();

}  // namespace zv::setup
