// The suite's services as the tools see them, over the platform's service
// control. A service's logon account is its service key's ObjectName
// (SYSTEM\CurrentControlSet\Services\<name>); the platform keeps no logon
// password, so none is stored anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zv::tools {

// "Stopped", "Starting", "Stopping", "Running", "Continuing", "Pausing",
// "Paused" (states 1 to 7; another state gives ""), "Disabled" for start
// type 4 whatever the state; "Error - <code>: <code>" when the service is not
// registered, "Error - <code>" when its status cannot be read.
std::string getServiceStateText(const std::string& name);

// What setServiceLogon tells when a change fails: a message box with the
// application's title where a window is open, a log line otherwise.
using ServiceNotice = std::function<void(const std::string& text)>;

class ToolServices {
 public:
  explicit ToolServices(ServiceNotice notice) : notice_(std::move(notice)) {}

  // Puts the service under the account, everything else unchanged. A
  // service that is not registered is left alone; a change that fails
  // tells "Could not put the <service> under the Windows user <account>.
  // Error <code>". Always 0.
  int32_t setServiceLogon(const std::string& service, const std::string& account, const std::string& password) const;
  // Each subkey of key (HKLM) with a ServiceName that occurs nowhere in
  // exclusion (a case-sensitive substring test), in the registry's order.
  void setServicesLogonUnderKey(const std::string& key, const std::string& account, const std::string& password,
                                const std::string& exclusion) const;
  // An account without "\" becomes ".\<account>" (this computer's); then
  // Agents, Connectors, Providers and Services of the root key, in order.
  void setAllServicesLogon(const std::string& account, const std::string& password,
                           const std::string& exclusion) const;

 private:
  ServiceNotice notice_;
};

}  // namespace zv::tools
