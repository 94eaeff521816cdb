// zvrouter: the queue router of the suite (service ZVROUTER). It takes the
// items the connectors leave in their inbound queues and hands every
// recipient on: to a mailbox or list of this machine through its
// connector's outgoing queue, or off the machine through the transfer
// agent's sendmail interface or the smart host.
#include "connectors/router/router_logs.h"
#include "connectors/router/router_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace {

void writeDebugLog(const char* text) { zv::router::WriteDebugLog(text); }

}  // namespace

int main(int argc, char** argv) {
  SetFrameworkDebugLogWriter(writeDebugLog);
  static const ServiceDefinition definition = {
      "ZVROUTER",
      "Zelvane Queue Router",
      "ZVROUTER",
      zv::router::StartRouterService,
      zv::router::StopRouterService,
      writeDebugLog,
      nullptr,
      0,
      0,
  };
  return ServiceShell_Main(definition, argc, argv);
}
