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
#pragma once

#include <string>

namespace zv::console {

class Ui;
class ModServices;

class frmServiceRefresh {
 public:
  // displayNames and shortNames are ";"-joined lists of the same length;
  // returns once the dialog has closed. An empty list shows nothing.
  static void MonitorService(Ui& ui, const ModServices& services, const std::string& currentHost,
                             const std::string& displayNames, const std::string& shortNames, bool starting);
};

}  // namespace zv::console
