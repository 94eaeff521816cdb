// zvlsc: the Zelvane list connector program (service ZVLCS).
#include "common/service_names.h"
#include "connectors/list/ls_logs.h"
#include "connectors/list/ls_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace {

void writeDebugLog(const char* text) { zv::lsc::WriteDebugLog(text); }

}  // namespace

int main(int argc, char** argv) {
  // Set before the shell runs, so that the framework's own lines from startup on reach the
  // connector's debug log.
  SetFrameworkDebugLogWriter(writeDebugLog);
  // The start function stays in the collector loop until a stop is requested, so the stop function
  // has to be called from another thread.
  static const ServiceDefinition definition = {
      zv::services::kListConnector,
      "Zelvane List Connector",
      zv::services::kListConnector,
      zv::lsc::StartListConnector,
      zv::lsc::StopListConnector,
      writeDebugLog,
      nullptr,
      0,
      0,
  };
  return ServiceShell_Main(definition, argc, argv);
}
