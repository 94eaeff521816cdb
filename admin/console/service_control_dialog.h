// frmServiceRefresh, the "Service Control" dialog: starts or stops a list of
// services one after the other. On this machine (an empty CurrentHost; even
// "LOCALHOST" takes the other road) it sends one request, then checks the
// service every 200 ms on its timer (the progress bar counts 2 a check up
// to 40) until it is running (stopped; a disabled service counts as done at
// once), then the next one; a service that does not get there in 19 checks
// shows "Failed to start the service - " (stop) with its display name and
// ends the list, a service that cannot be queried shows "Error - <code>:
// <text>" and ends it. For another host it hands each service to
// ZVAOSO.Services (on the host this process has selected) without watching
// and stays open until Close. The checks run on the session's UI thread.
//
// The service extensions show the same dialog in their style
// (ServiceRefreshStyle): its timer's name, how a service's state is read, a
// disabled service not counting as done, and the boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/console/ui.h"

namespace zv::console {

class ModServices;

struct ServiceRefreshStyle {
  std::string timer = "tmrRefresh";
  bool disabledIsDone = true;
  // The service's state; 0 when it cannot be read, with the Win32 code in
  // error (default: ModServices::getServiceState).
  std::function<int32_t(const std::string& shortName, uint32_t& error)> state{};
  // An OK box titled "Error" (default: with the icon).
  std::function<void(Ui& ui, const std::string& text, MsgIcon icon)> box{};
  MsgIcon failureIcon = MsgIcon::Error;  // of "Failed to start the service - "
};

class frmServiceRefresh {
 public:
  // displayNames and shortNames are ";"-joined lists of the same length;
  // returns once the dialog has closed. An empty list shows nothing.
  static void MonitorService(Ui& ui, const ModServices& services, const std::string& currentHost,
                             const std::string& displayNames, const std::string& shortNames, bool starting,
                             const ServiceRefreshStyle& style = {});
};

}  // namespace zv::console
