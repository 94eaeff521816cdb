// Start and stop of the queue router.
#include "connectors/router/router_service.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "common/event_report.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/recipient_lookup.h"
#include "connectors/router/router_collector.h"
#include "connectors/router/router_logs.h"
#include "connectors/router/router_settings.h"
#include "services/runtime/service_run_state.h"
#include "services/runtime/service_shell.h"

using namespace zv::runtime;

namespace zv::router {
namespace {

// Routing threads still at work at stop are waited for this long before
// the address map they call is unloaded.
constexpr int kRoutingStopWaitMs = 30000;

ServiceRunState g_collector(true);

}  // namespace

int StartRouterService(int, char**) {
  SetServiceState(SERVICE_START_PENDING);
  LoadRouterSettings();
  ClearCollectorStop();
  ConfigureRouterLogs();
  WriteDebugLog("Service Starting\n");
  OpenRouterLogs();
  if (!LoadAddressMap()) {
    // Without the map local and remote cannot be told apart: the router
    // does not run, and the inbound items wait for it.
    const std::string text = "Unable to Load Address Map Provider (" + AddressMapLoadFailure() +
                             "); the router stops and inbound items stay in their queues.\n";
    std::printf("%s", text.c_str());
    std::fflush(stdout);
    ReportEventLog(EVENTLOG_ERROR_TYPE_CODE, kRouterEventSource, nullptr, ZV_EVENT_GENERAL, text.c_str());
    WriteDebugLog(text.c_str());
    CloseRouterLogs();
    return 0;
  }
  std::printf("Loaded Address Map Provider\n");
  // The transfer agent's recipient lookup. Without it the transfer agent
  // refuses mail for now; the queues are routed all the same.
  const uint32_t lookupPort = Settings().RecipientLookupPort;
  std::string why;
  if (lookupPort != 0 && !StartRecipientLookup(static_cast<uint16_t>(lookupPort), why)) {
    const std::string text = "Unable to listen for recipient lookups on 127.0.0.1 port " +
                             std::to_string(lookupPort) + " (" + why + ").\n";
    std::printf("%s", text.c_str());
    ReportEventLog(EVENTLOG_WARNING_TYPE_CODE, kRouterEventSource, nullptr, ZV_EVENT_GENERAL, text.c_str());
    WriteDebugLog(text.c_str());
  } else if (lookupPort != 0) {
    std::printf("Recipient lookups on 127.0.0.1 port %u\n", static_cast<unsigned>(lookupPort));
  }
  std::fflush(stdout);
  g_collector.starting();
  SetServiceState(SERVICE_RUNNING);
  RouterCollector();
  WaitForRoutingThreads(kRoutingStopWaitMs);
  g_collector.stopped();
  WriteDebugLog("Service Stopped\n");
  return 1;
}

void StopRouterService() {
  SetServiceState(SERVICE_STOP_PENDING);
  RequestCollectorStop();
  g_collector.waitUntilStopped(std::chrono::seconds(10));
  StopRecipientLookup();
  if (WaitForRoutingThreads(kRoutingStopWaitMs)) FreeAddressMap();
  CloseRouterLogs();
  SetServiceState(SERVICE_STOPPED);
}

}  // namespace zv::router
