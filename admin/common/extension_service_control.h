// The extensions' "Service Control" dialog (frmServiceRefresh: the console's
// dialog of service_control_dialog.h in the extensions' style) and their
// service state routines. Start and Stop of an extension node always act on
// this machine: the dialog sends one start (stop) request for the service
// when it opens, then reads the state every 200 ms (tmrTimer; the progress
// bar counts 2 a tick up to 40, about 4 seconds) until it is running
// (stopped), then takes the next service of the list or closes. A state
// that cannot be read shows "Error - <code>: <text>" and ends the list; a
// service that does not get there in time shows "Failed to start the
// service - <display name>" (stop) and ends it. The ticks run on the
// session's UI thread and the dialog closes itself: it asks nothing.
//
// The box style is the caller's: the POP3 extension titles its boxes
// "Error" (critical and exclamation icons), the others show plain boxes.
//
//   GetServiceState        1 to 7 as the service manager reports the
//                          service on this machine; 0 when it cannot be read
//                          (not installed), with the Win32 code in error
//   GetServiceStateOnHost  GetServiceState for this machine, else
//                          GetRemoteServiceState
//   GetRemoteServiceState  through ZVAOSO.Services on the server: 4 running,
//                          1 not running, 0 when it cannot be read; errors
//                          of the object go to the caller
#pragma once

#include <cstdint>
#include <string>

#include "admin/common/extension_messages.h"

namespace zv::console {
class ModServices;
}

namespace zv::console::ext {

int32_t GetServiceState(const ModServices& services, const std::string& shortName, uint32_t& error);
int32_t GetServiceState(const ModServices& services, const std::string& shortName);
int32_t GetRemoteServiceState(const std::string& shortName, const std::string& server);
int32_t GetServiceStateOnHost(const ModServices& services, const std::string& shortName, const std::string& server);

class frmServiceRefresh {
 public:
  // displayNames and shortNames are ";"-joined lists in the same order;
  // returns once the dialog has closed.
  static void MonitorService(Ui& ui, const ModServices& services, const std::string& displayNames,
                             const std::string& shortNames, bool starting, const BoxStyle& style);
};

}  // namespace zv::console::ext
