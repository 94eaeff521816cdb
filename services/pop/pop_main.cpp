// zvpops: the Zelvane POP3 service program (service ZVPOPS).
#include "common/service_names.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

// Installs WriteDebugLog as the framework's debug writer before the shell runs, then gives the
// shell the POP3 start and stop routines and returns its result as the exit code.
int main(int argc, char** argv) {
  zv::runtime::SetFrameworkDebugLogWriter(zv::pop::WriteDebugLog);
  static const zv::runtime::ServiceDefinition definition = {
      zv::services::kPop3Service, "Zelvane POP Service", zv::services::kPop3Service, zv::pop::StartPOP3Service,
      zv::pop::StopPOP3Service, zv::pop::WriteDebugLog, nullptr, 0, 1,
  };
  return zv::runtime::ServiceShell_Main(definition, argc, argv);
}
