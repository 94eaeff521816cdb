// modServices: the suite's services on this machine, through a service
// manager (the platform's service control; a test's fake). Every call asks
// the manager afresh; nothing is kept.
//
//   getDisplayName        the registered display name, "" when not installed
//   getServiceStatusText  "Stopped" ... "Paused" for the states 1 to 7,
//                         "Disabled" for start type 4, "Error - <code>: <text>"
//                         when the service cannot be opened
//   getServiceState       1 to 7, 999 for start type 4, 0 when it cannot be opened
//   startServiceByName    a disabled service is left alone and counts as
//                         success; otherwise non-zero when the start was sent
//   stopServiceByName     non-zero when the stop control was sent
//   getServiceAccount     the account it runs as, "" for none, ":" when not installed
//   setServiceLogon       changes only the account (the manager keeps no
//                         password: the platform runs services without one);
//                         a failure is shown; 0 in every case
#pragma once

#include <cstdint>
#include <string>

#include "admin/console/console_messages.h"

namespace zv::console {

inline constexpr uint32_t kServiceDisabled = 4;  // start type
inline constexpr int32_t kStateDisabled = 999;

struct ServiceRegistration {
  std::string displayName;
  uint32_t startType = 3;
  std::string account;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Each gives false with a Win32-style code in error when it fails.
  virtual bool lookup(const std::string& name, ServiceRegistration& out, uint32_t& error) = 0;
  virtual bool state(const std::string& name, uint32_t& state, uint32_t& error) = 0;
  virtual bool start(const std::string& name, uint32_t& error) = 0;
  virtual bool stop(const std::string& name, uint32_t& error) = 0;
  virtual bool setAccount(const std::string& name, const std::string& account, uint32_t& error) = 0;
  // The system's text for a code.
  virtual std::string errorText(uint32_t code) = 0;
};

// The platform's service control.
ServiceManager& platformServiceManager();

class ModServices {
 public:
  ModServices(ServiceManager& manager, ShowMessage show) : manager_(manager), show_(std::move(show)) {}

  std::string getDisplayName(const std::string& shortName) const;
  std::string getServiceStatusText(const std::string& shortName) const;
  int32_t getServiceState(const std::string& shortName) const;
  // The same, with the Win32 code of a state 0.
  int32_t getServiceState(const std::string& shortName, uint32_t& error) const;
  int32_t startServiceByName(const std::string& shortName) const;
  int32_t stopServiceByName(const std::string& shortName) const;
  std::string getServiceAccount(const std::string& shortName) const;
  int32_t setServiceLogon(const std::string& shortName, const std::string& account, const std::string& password) const;
  // For each subkey of the key (HKLM) with a ServiceName value, in the
  // registry's order; a key that cannot be opened is skipped.
  void setServicesLogonUnderKey(const std::string& key, const std::string& account, const std::string& password) const;
  // Agents, Connectors, Providers and Services of the root key, in this order.
  void setAllServicesLogon(const std::string& account, const std::string& password) const;

  ServiceManager& manager() const { return manager_; }

 private:
  ServiceManager& manager_;
  ShowMessage show_;
};

}  // namespace zv::console
