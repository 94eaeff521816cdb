// zvimaps: the Zelvane IMAP service program (service ZVIMAPS).
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_service.h"

int main(int argc, char** argv) {
  SetFrameworkDebugLogWriter(WriteDebugLog);
  static const ServiceDefinition definition = {
      "ZVIMAPS", "Zelvane IMAP Service", "ZVIMAPS", StartIMAPService, StopIMAPService,
      WriteDebugLog, ReportEventLogError, 1, 1,
  };
  return ServiceShell_Main(definition, argc, argv);
}
