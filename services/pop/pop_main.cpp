// zvpops: the Zelvane POP3 service program (service ZVPOPS).
#include "common/service_names.h"
#include "services/pop/pop_logs.h"
#include "services/pop/pop_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

int main(int argc, char** argv) {
  SetFrameworkDebugLogWriter(WriteDebugLog);
  static const ServiceDefinition definition = {
      zv::services::kPop3Service, "Zelvane POP Service", zv::services::kPop3Service, StartPOP3Service, StopPOP3Service, WriteDebugLog, nullptr, 0, 1,
  };
  return ServiceShell_Main(definition, argc, argv);
}
