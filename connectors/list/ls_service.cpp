// Start and stop of the list connector.
#include "connectors/list/ls_service.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "common/event_report.h"
#include "common/service_names.h"
#include "connectors/list/list_collector.h"
#include "connectors/list/ls_logs.h"
#include "connectors/list/ls_provider.h"
#include "connectors/list/ls_settings.h"
#include "services/runtime/service_run_state.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace zv::lsc {
namespace {

// Delivery threads still at work at stop are waited for this long before
// the backend they call is unloaded.
constexpr int kDeliveryStopWaitMs = 30000;

// The collector loop: running between start and the end of its deliveries.
ServiceRunState g_collector(true);

}  // namespace

int StartListConnector(int, char**) {
  SetServiceState(SERVICE_START_PENDING);
  ReadListConnectorSettings();
  std::string failure;
  const int loaded = LoadListProvider(&failure);
  ClearCollectorStop();
  ConfigureListLogs();
  WriteDebugLog("Service Starting\n");
  OpenListLogs();
  if (!loaded) {
    // Without its backend no list can be found: the service does not run.
    const std::string text = "The list connector cannot work without its list server configuration provider (" +
                             failure + "); the service stops and list items stay in the queue.\n";
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    WriteDebugLog(text.c_str());
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, zv::services::kListConnector, nullptr, ZV_EVENT_GENERAL, text.c_str());
    CloseListLogs();
    return 0;
  }
  WriteDebugLog("Service Loading Agents\n");
  g_collector.starting();
  SetServiceState(SERVICE_RUNNING);
  ListCollectorLoop();
  WaitForDeliveryThreads(kDeliveryStopWaitMs);
  g_collector.stopped();
  WriteDebugLog("Service Completed Loading Agents\n");
  return 1;
}

void StopListConnector() {
  SetServiceState(SERVICE_STOP_PENDING);
  RequestCollectorStop();
  g_collector.waitUntilStopped(std::chrono::seconds(10));
  // A backend still in use by a delivery thread stays loaded until the process ends.
  if (WaitForDeliveryThreads(kDeliveryStopWaitMs)) FreeListProvider();
  CloseListLogs();
  SetServiceState(SERVICE_STOPPED);
}

}  // namespace zv::lsc
