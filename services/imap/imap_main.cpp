// zvimaps: the Zelvane IMAP service program (service ZVIMAPS).
#include "common/service_names.h"
#include "services/imap/imap_logs.h"
#include "services/imap/imap_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

int main(int argc, char** argv) {
  SetFrameworkDebugLogWriter(zv::imap::WriteDebugLog);
  static const ServiceDefinition definition = {
      zv::services::kImapService,
      "Zelvane IMAP Service",
      zv::services::kImapService,
      zv::imap::StartIMAPService,
      zv::imap::StopIMAPService,
      zv::imap::WriteDebugLog,
      ReportEventLogError,
      1,
      1,
  };
  return ServiceShell_Main(definition, argc, argv);
}
