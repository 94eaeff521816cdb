// The console's service control routines.
#include "admin/console/mod_services.h"

#include <pwd.h>
#include <strings.h>

#include "admin/console/console_utilities.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"

namespace zv::console {
namespace {

namespace svc = zv::service;
using zv::reg::Hive;

constexpr uint32_t kInvalidServiceAccount = 1057;
constexpr char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr char kRootKey[] = "SOFTWARE\\Zelvane\\Zelvane";

const char* const kStateTexts[] = {"Stopped", "Starting", "Stopping", "Running", "Continuing", "Pausing", "Paused"};

class PlatformServiceManager : public ServiceManager {
 public:
  bool lookup(const std::string& name, ServiceRegistration& out, uint32_t& error) override {
    svc::Definition definition;
    if (!svc::lookup(name, definition)) return failed(error);
    out.displayName = definition.displayName;
    out.startType = definition.startType;
    out.account = zv::reg::getString(Hive::LocalMachine, kServicesKey + name, "ObjectName").value_or("");
    return true;
  }
  bool state(const std::string& name, uint32_t& state, uint32_t& error) override {
    svc::Status status;
    if (!svc::query(name, status)) return failed(error);
    state = status.currentState;
    return true;
  }
  bool start(const std::string& name, uint32_t& error) override {
    return svc::start(name) || failed(error);
  }
  bool stop(const std::string& name, uint32_t& error) override {
    svc::Status status;
    return svc::control(name, svc::SERVICE_CONTROL_STOP, status) || failed(error);
  }
  bool setAccount(const std::string& name, const std::string& account, uint32_t& error) override {
    svc::Definition definition;
    if (!svc::lookup(name, definition)) return failed(error);
    // The platform runs a service as a user of this machine, or as the
    // system itself.
    if (strcasecmp(account.c_str(), "LocalSystem") != 0 && getpwnam(account.c_str()) == nullptr) {
      error = kInvalidServiceAccount;
      return false;
    }
    if (!zv::reg::setString(Hive::LocalMachine, kServicesKey + name, "ObjectName", account)) return failed(error);
    return true;
  }
  std::string errorText(uint32_t code) override { return svc::errorText(code); }

 private:
  static bool failed(uint32_t& error) {
    error = zv::path::lastError();
    return false;
  }
};

}  // namespace

ServiceManager& platformServiceManager() {
  static PlatformServiceManager manager;
  return manager;
}

std::string ModServices::getDisplayName(const std::string& shortName) const {
  ServiceRegistration registration;
  uint32_t error = 0;
  return manager_.lookup(shortName, registration, error) ? registration.displayName : std::string();
}

std::string ModServices::getServiceStatusText(const std::string& shortName) const {
  ServiceRegistration registration;
  uint32_t error = 0, state = 0;
  if (!manager_.lookup(shortName, registration, error))
    return "Error - " + std::to_string(error) + ": " + manager_.errorText(error);
  if (registration.startType == kServiceDisabled) return "Disabled";
  if (!manager_.state(shortName, state, error)) return "Error - " + std::to_string(error);
  return state >= 1 && state <= 7 ? kStateTexts[state - 1] : "";
}

int32_t ModServices::getServiceState(const std::string& shortName) const {
  uint32_t error = 0;
  return getServiceState(shortName, error);
}

int32_t ModServices::getServiceState(const std::string& shortName, uint32_t& error) const {
  ServiceRegistration registration;
  uint32_t state = 0;
  error = 0;
  if (!manager_.lookup(shortName, registration, error)) return 0;
  if (registration.startType == kServiceDisabled) return kStateDisabled;
  if (!manager_.state(shortName, state, error)) return 0;
  return static_cast<int32_t>(state);
}

int32_t ModServices::startServiceByName(const std::string& shortName) const {
  if (getServiceStatusText(shortName) == "Disabled") return 1;
  uint32_t error = 0;
  return manager_.start(shortName, error) ? 1 : 0;
}

int32_t ModServices::stopServiceByName(const std::string& shortName) const {
  uint32_t error = 0;
  return manager_.stop(shortName, error) ? 1 : 0;
}

std::string ModServices::getServiceAccount(const std::string& shortName) const {
  ServiceRegistration registration;
  uint32_t error = 0;
  return manager_.lookup(shortName, registration, error) ? registration.account : std::string(":");
}

int32_t ModServices::setServiceLogon(const std::string& shortName, const std::string& account,
                                     const std::string& /*password*/) const {
  uint32_t error = 0;
  if (!manager_.setAccount(shortName, account, error) && show_)
    show_("Could not put the " + shortName + " under the Windows user " + account + ". Error " +
              std::to_string(error),
          "", MessageIcon::None);
  return 0;
}

void ModServices::setServicesLogonUnderKey(const std::string& key, const std::string& account,
                                           const std::string& password) const {
  if (!zv::reg::keyExists(Hive::LocalMachine, key)) return;
  for (const std::string& subkey : zv::reg::subkeys(Hive::LocalMachine, key)) {
    std::string name = zv::reg::getString(Hive::LocalMachine, key + "\\" + subkey, kServiceNameValue).value_or("");
    if (!name.empty()) setServiceLogon(name, account, password);
  }
}

void ModServices::setAllServicesLogon(const std::string& account, const std::string& password) const {
  for (const char* area : {"Agents", "Connectors", "Providers", "Services"})
    setServicesLogonUnderKey(std::string(kRootKey) + "\\" + area, account, password);
}

}  // namespace zv::console
