// Start and stop of the list connector.
#include "connectors/list/ls_service.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "connectors/list/list_collector.h"
#include "connectors/list/ls_logs.h"
#include "connectors/list/ls_provider.h"
#include "connectors/list/ls_settings.h"
#include "services/framework/service_shell.h"

namespace zv::lists {
namespace {

// Delivery threads still at work at stop are waited for this long before
// the backend they call is unloaded.
constexpr int kDeliveryStopWaitMs = 30000;

std::mutex g_lock;
std::condition_variable g_changed;
bool g_collectorRunning = false;

}  // namespace

int StartListConnector(int, char**) {
  SetServiceState(SERVICE_START_PENDING);
  ReadListConnectorSettings();
  LoadListProvider();
  ClearCollectorStop();
  ConfigureListLogs();
  WriteDebugLog("Service Starting\n");
  OpenListLogs();
  WriteDebugLog("Service Loading Agents\n");
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_collectorRunning = true;
  }
  SetServiceState(SERVICE_RUNNING);
  ListCollectorLoop();
  WaitForDeliveryThreads(kDeliveryStopWaitMs);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    g_collectorRunning = false;
  }
  g_changed.notify_all();
  WriteDebugLog("Service Completed Loading Agents\n");
  return 1;
}

void StopListConnector() {
  SetServiceState(SERVICE_STOP_PENDING);
  RequestCollectorStop();
  {
    std::unique_lock<std::mutex> lk(g_lock);
    g_changed.wait_for(lk, std::chrono::seconds(10), [] { return !g_collectorRunning; });
  }
  // A backend still in use by a delivery thread stays loaded until the process ends.
  if (WaitForDeliveryThreads(kDeliveryStopWaitMs)) FreeListProvider();
  CloseListLogs();
  SetServiceState(SERVICE_STOPPED);
}

}  // namespace zv::lists
