// An installation whose fronts reach the tab-delimited backends: the real
// fronts of the application directory, a fresh configuration directory and
// mail root for each test, and a script host started on them.
#pragma once

#include <memory>
#include <string>

#include "automation/tests/script_host.h"

namespace automationtest {

// Removes the provider choices TabBackends made, so that this installation
// has no provider of its own.
void withoutLocalProviders();

class TabBackends {
 public:
  TabBackends();
  ScriptHost& host() { return *host_; }
  const std::string& configuration() const { return configuration_; }
  const std::string& mailRoot() const { return mailRoot_; }

 private:
  std::string configuration_;
  std::string mailRoot_;
  std::unique_ptr<ScriptHost> host_;
};

}  // namespace automationtest
