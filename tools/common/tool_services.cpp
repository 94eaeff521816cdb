// Service states and logon accounts.
#include "tools/common/tool_services.h"

#include "common/settings/tables/imap.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "tools/common/tool_config.h"
#include "tools/common/tool_registry.h"

namespace zv::tools {

namespace {

namespace svc = zv::service;

constexpr uint32_t kStartDisabled = 4;
const char* const kStateTexts[] = {"Stopped", "Starting", "Stopping", "Running", "Continuing", "Pausing", "Paused"};

uint32_t lastErrorOr(uint32_t fallback) {
  uint32_t code = zv::path::lastError();
  return code != 0 ? code : fallback;
}

}  // namespace

std::string getServiceStateText(const std::string& name) {
  svc::Definition definition;
  if (!svc::lookup(name, definition)) {
    std::string code = std::to_string(lastErrorOr(svc::ERROR_SERVICE_DOES_NOT_EXIST));
    return "Error - " + code + ": " + code;
  }
  svc::Status status;
  if (!svc::query(name, status)) return "Error - " + std::to_string(lastErrorOr(svc::ERROR_SERVICE_DOES_NOT_EXIST));
  std::string text =
      status.currentState >= 1 && status.currentState <= 7 ? kStateTexts[status.currentState - 1] : "";
  if (definition.startType == kStartDisabled) text = "Disabled";
  return text;
}

int32_t ToolServices::setServiceLogon(const std::string& service, const std::string& account,
                                      const std::string& /*password*/) const {
  svc::Definition definition;
  if (!svc::isValidServiceName(service) || !svc::lookup(service, definition)) return 0;
  if (!svc::setLogonAccount(service, account) && notice_)
    notice_("Could not put the " + service + " under the Windows user " + account + ". Error " +
            std::to_string(lastErrorOr(kErrorAccessDenied)));
  return 0;
}

void ToolServices::setServicesLogonUnderKey(const std::string& key, const std::string& account,
                                            const std::string& password, const std::string& exclusion) const {
  for (const std::string& subkey : localSubkeys(key)) {
    // Each service's key declares its ServiceName alike.
    const std::string serviceKey = key + "\\" + subkey;
    std::string name = readLocalString(zv::settings::relocated(zv::settings::imap::ServiceName, serviceKey));
    if (!name.empty() && exclusion.find(name) == std::string::npos) setServiceLogon(name, account, password);
  }
}

void ToolServices::setAllServicesLogon(const std::string& account, const std::string& password,
                                       const std::string& exclusion) const {
  std::string logon = account.find('\\') == std::string::npos ? ".\\" + account : account;
  for (const char* area : {"Agents", "Connectors", "Providers", "Services"})
    setServicesLogonUnderKey(rootSubkey(area), logon, password, exclusion);
}

}  // namespace zv::tools
