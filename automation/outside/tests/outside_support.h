// The installation of the outside class tests: the automation tests' script
// host and installation (automation/tests/script_host.h) with the outside
// components registered, and a fresh set of folders and tab-delimited
// providers for each test: configuration, mail root, queues, bad mail,
// quarantine and administration logs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "automation/tests/script_host.h"

namespace outsidetest {

using automationtest::Environment;
using automationtest::ScriptHost;
using automationtest::jsonText;
using automationtest::resultNumber;
using automationtest::resultText;

// Registers the outside components' classes (once) beside the others and
// points Application Directory at the build's.
void registerOutsideClasses();

class OutsideInstallation {
 public:
  explicit OutsideInstallation(Environment environment = {});
  ScriptHost& host() { return *host_; }
  const std::string& folder() const { return folder_; }
  std::string path(const std::string& relative) const { return folder_ + "/" + relative; }

 private:
  std::string folder_;
  std::unique_ptr<ScriptHost> host_;
};

// Shorthands over a host: a created object, properties set from JSON texts
// ({"Name": "value", "Status": -1}), one method's result number.
int64_t createWith(ScriptHost& host, const std::string& progId, const std::string& propertiesJson);
void putAll(ScriptHost& host, int64_t object, const std::string& propertiesJson);
int64_t callNumber(ScriptHost& host, int64_t object, const std::string& method, const std::string& argsJson = "[]");
std::string getText(ScriptHost& host, int64_t object, const std::string& property);
int64_t getNumber(ScriptHost& host, int64_t object, const std::string& property);

// Runs body with ZELVANE_REGISTRY pointing at another installation's registry.
void withRegistry(const std::string& registry, const std::function<void()>& body);

// A host table entry of this installation's user for 127.0.0.1 on port.
void writeHostEntry(const std::string& name, int port, const std::string& credentials = "");

}  // namespace outsidetest
