// Start and stop of the postoffice connector.
#include "connectors/postoffice/poc_service.h"

#include <cstdio>
#include <string>

#include "common/event_report.h"
#include "common/service_names.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_providers.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/postoffice/queue_collector.h"
#include "platform/paths.h"
#include "services/runtime/service_run_state.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace zv::poc {
namespace {

// Delivery threads still at work when the service stops are waited for this
// long before the providers they call are unloaded.
constexpr int kDeliveryStopWaitMs = 30000;

// The collector loop: running between start and the end of its deliveries.
ServiceRunState g_collector(true);

void writeBanner() {
  const std::string stars(77, '*');
  const std::string blank = "*" + std::string(75, ' ') + "*";
  std::string title = "* Zelvane Postoffice Connector (Version 1.0.01)";
  title.resize(76, ' ');
  title += "*";
  WriteDebugLog((stars + "\n" + blank + "\n" + title + "\n" + blank + "\n" + stars + "\n\n").c_str());
}

}  // namespace

int LoadConnectorConfiguration(std::string* failure) {
  ClearCollectorStop();
  LoadConnectorSettings();
  const int loaded = LoadConnectorProviders(failure);
  // The queue's folders, so that a transfer agent (or a user) can drop items at once.
  if (!Settings().OutgoingDirectory.empty())
    zv::path::createDirectories(zv::path::join(Settings().OutgoingDirectory, "Messages"));
  InboundMessagesDirectory();
  return loaded;
}

int StartConnectorService(int, char**) {
  SetServiceState(SERVICE_START_PENDING);
  writeBanner();
  std::string failure;
  const int loaded = LoadConnectorConfiguration(&failure);
  ConfigureConnectorLogs();
  WriteDebugLog("Service Starting\n");
  OpenConnectorLogs();
  if (!loaded) {
    // Without its providers every item would wait or go wrong: the
    // service does not run, and says why.
    const std::string text = "The postoffice connector cannot deliver without its providers (" + failure +
                             "); the service stops and the queued items stay in the queue.\n";
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    WriteDebugLog(text.c_str());
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, zv::services::kPostofficeConnector, nullptr, ZV_EVENT_GENERAL,
                   text.c_str());
    FreeConnectorProviders();
    CloseConnectorLogs();
    return 0;
  }
  WriteDebugLog("Service Loading Agents\n");
  g_collector.starting();
  SetServiceState(SERVICE_RUNNING);
  QueueCollector();
  // Deliveries under way end before the process does.
  WaitForDeliveryThreads(kDeliveryStopWaitMs);
  g_collector.stopped();
  WriteDebugLog("Service Completed Loading Agents\n");
  return 1;
}

void StopConnectorService() {
  SetServiceState(SERVICE_STOP_PENDING);
  RequestCollectorStop();
  g_collector.waitUntilStopped(std::chrono::seconds(10));
  // Unloading a provider under a running delivery would end the process
  // mid-delivery; the items of threads that do not end stay in the queue.
  if (WaitForDeliveryThreads(kDeliveryStopWaitMs)) FreeConnectorProviders();
  CloseConnectorLogs();
  SetServiceState(SERVICE_STOPPED);
}

}  // namespace zv::poc
