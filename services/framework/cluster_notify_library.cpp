// ZVAINFY, the cluster notification library: NotifyRemote carries a request
// to the command listener of a service family on the target computer. This
// stand-in reaches the services of this computer only, through their command
// endpoints; a request for another computer is not delivered.
#include <cstring>

#include "common/clock.h"
#include "platform/export.h"
#include "platform/paths.h"
#include "services/framework/command_client.h"

using namespace zv::svc;

namespace {

int notifyRemote(const char* computerName, const char* serviceFamily, const char* request) {
  char localName[256] = "";
  GetLocalComputerName(localName);
  if (computerName && computerName[0] && !zv::path::equalNoCase(computerName, localName)) return 1;
  return CommandListener_Call(serviceFamily, COMMAND_PROCESS_SERVICE_REQUEST, request) == 0 ? 0 : 1;
}

}  // namespace

ZV_EXTERN_C int NotifyRemote(const char* computerName, const char* serviceFamily, const char* request) {
  return notifyRemote(computerName, serviceFamily, request);
}
