// The extensions' "Service Control" dialog.
#include "admin/common/extension_service_control.h"

#include "admin/console/bound_object.h"
#include "admin/console/console_utilities.h"
#include "admin/console/mod_services.h"
#include "admin/console/service_control_dialog.h"

namespace zv::console::ext {
namespace {

constexpr int32_t kStopped = 1;
constexpr int32_t kRunning = 4;

}  // namespace

int32_t GetServiceState(const ModServices& services, const std::string& shortName, uint32_t& error) {
  // The manager's own state: a service that may not start is simply stopped here.
  ServiceRegistration registration;
  uint32_t state = 0;
  error = 0;
  if (!services.manager().lookup(shortName, registration, error)) return 0;
  if (!services.manager().state(shortName, state, error)) return 0;
  return static_cast<int32_t>(state);
}

int32_t GetServiceState(const ModServices& services, const std::string& shortName) {
  uint32_t error = 0;
  return GetServiceState(services, shortName, error);
}

int32_t GetRemoteServiceState(const std::string& shortName, const std::string& server) {
  BoundObject control("ZVAOSO.Services", server);
  control.setText("ShortName", shortName);
  control.setText("DisplayName", "");
  control.setNumber("Status", -1);
  if (control.call("GetServiceStatus") <= 0) return 0;
  // The object reports the manager's state, 4 for a running service.
  return control.number("Status") == kRunning ? kRunning : kStopped;
}

int32_t GetServiceStateOnHost(const ModServices& services, const std::string& shortName, const std::string& server) {
  if (IsRemoteHost(server)) return GetRemoteServiceState(shortName, server);
  return GetServiceState(services, shortName);
}

void frmServiceRefresh::MonitorService(Ui& ui, const ModServices& services, const std::string& displayNames,
                                       const std::string& shortNames, bool starting, const BoxStyle& style) {
  // The console's dialog on this machine, in the extensions' style: the
  // manager's state (a disabled service is simply stopped), the boxes of
  // the caller's style, a warning for a service that does not get there.
  const ServiceRefreshStyle refresh{
      .timer = "tmrTimer",
      .disabledIsDone = false,
      .state = [&services](const std::string& shortName, uint32_t& error) {
        return GetServiceState(services, shortName, error);
      },
      .box = [&style](Ui& on, const std::string& text, MsgIcon icon) { ShowBox(on, style, text, icon, "Error"); },
      .failureIcon = MsgIcon::Warning};
  zv::console::frmServiceRefresh::MonitorService(ui, services, "", displayNames, shortNames, starting, refresh);
}

}  // namespace zv::console::ext
