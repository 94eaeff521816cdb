// zvpopc: the Zelvane POP retrieval service program (service ZVPOPCS).
#include "common/service_names.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_service.h"
#include "services/runtime/framework_output.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

int main(int argc, char** argv) {
  SetFrameworkDebugLogWriter(zv::popc::WriteDebugLog);
  static const ServiceDefinition definition = {
      zv::services::kPopRetrievalConnector,
      "Zelvane POP Retrieval Service",
      zv::services::kPopRetrievalConnector,
      zv::popc::StartRetrievalService,
      zv::popc::StopRetrievalService,
      zv::popc::WriteDebugLog,
      nullptr,
      1,
      0,
  };
  return ServiceShell_Main(definition, argc, argv);
}
