// zvpoc: the Zelvane postoffice connector program (service ZVPOCS).
#include "common/service_names.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace {

void writeDebugLog(const char* text) { zv::poc::WriteDebugLog(text); }

}  // namespace

int main(int argc, char** argv) {
  // Installed before the shell takes over, so framework output produced while the service starts
  // already reaches the connector's debug log.
  SetFrameworkDebugLogWriter(writeDebugLog);
  // Static storage keeps the definition alive for the rest of the process, whatever the shell or
  // its threads keep pointing to.
  static const ServiceDefinition definition = {
      zv::services::kPostofficeConnector,
      "Zelvane Postoffice Connector",
      zv::services::kPostofficeConnector,
      zv::poc::StartConnectorService,
      zv::poc::StopConnectorService,
      writeDebugLog,
      nullptr,
      0,
      0,
  };
  return ServiceShell_Main(definition, argc, argv);
}
