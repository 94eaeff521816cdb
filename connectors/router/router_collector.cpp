// The router's policy for the queue sweeper.
#include "connectors/router/router_collector.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include "connectors/queue/collector_control.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/queue_sweeper.h"
#include "connectors/router/address_map_binding.h"
#include "connectors/router/filtered_intake.h"
#include "connectors/router/item_routing.h"
#include "connectors/router/router_logs.h"
#include "connectors/router/router_settings.h"
#include "connectors/router/router_statistics.h"
#include "platform/paths.h"

namespace zv::router {
namespace {

// The queues whose items the transfer agent takes: the connectors' inbound
// queues, and the SMTP connector's, where the content filters leave their
// notices and zvdeliver what is to be tried again.
constexpr const char* kSweptConnectors[] = {"SF", "LS", "POP", "SMTP"};

CollectorControl g_control;

zv::queue::SweepPolicy sweepPolicy() {
  zv::queue::SweepPolicy policy;
  policy.serviceName = "ROUTER";
  policy.clusterRole = "IN";
  policy.root = Settings().ConnectorRoot;
  for (const char* connector : kSweptConnectors) {
    QueueMessagesFolder(connector, "Inbound");
    policy.queues.push_back({connector, QueueFolder(connector, "Inbound")});
  }
  policy.claim = {"UnDelivered", "Routing", true};
  policy.pollIntervalMs = Settings().OutgoingPollInterval * 1000;
  policy.threadLimit = [] { return Settings().MaximumSendThreads; };
  policy.threadWaitMs = [] { return 100u; };
  // While the address map cannot be asked, local and remote cannot be told
  // apart: the items wait.
  policy.ready = [] { return AddressMapLoaded(); };
  policy.prepare = [](MessageContext& record, const std::string& commandFile) {
    zv::queue::ReadCommandFileAt(commandFile, record, zv::queue::GetDSNStatus() != 0, true);
  };
  policy.beforeSweep = [] {
    // What zvdeliver runs that ended left while filtering, looked for once a minute.
    constexpr int64_t kLeftItemsIntervalSeconds = 60;
    static std::atomic<int64_t> lastLook{0};
    const int64_t now = std::time(nullptr);
    if (now - lastLook.load() < kLeftItemsIntervalSeconds) return;
    lastLook = now;
    RemoveLeftItems(Settings().ConnectorRoot);
  };
  policy.deliver = RouteClaimedItem;
  policy.reset = ResetRoutingStatus;
  policy.counters = {&routerKey::ServiceStart, &routerKey::OutboundQueueLastPoll, &routerKey::OutboundQueueLength};
  policy.counter = [](const char* name, uint32_t value) {
    if (const zv::settings::Setting* counter = routerKey::kTable.find(name)) SetRouterCounter(*counter, value);
  };
  policy.debug = [](const std::string& text) { WriteDebugLog(text.c_str()); };
  policy.levelAbove = [](uint32_t threshold) { return Settings().DebugLogLevel > threshold; };
  policy.texts.scheduledNone = "[SYSTEM] No inbound items in the queues.\n";
  policy.texts.scheduledSome = "[SYSTEM] Completed Scheduling Queued Items.\n";
  policy.texts.threadFailed = "Failed to start routing thread...\n";
  policy.texts.emptyQueue = "Inbound Queue (%s) is empty.\n";
  policy.texts.busyItem = "Unable to claim item %s. Another process is currently accessing it.\n";
  policy.texts.slave = "Another server holds the router role; this server does not route until it has it.\n";
  return policy;
}

}  // namespace

int ResetRoutingStatus(const std::string& directory, const std::string& name) {
  return zv::queue::RewriteCommandFileKeys(zv::path::join(directory, name), {{"Status", "UnDelivered"}}, "Routing");
}

void RequestCollectorStop() { g_control.requestStop(); }
void ClearCollectorStop() { g_control.clearStop(); }
bool WaitForRoutingThreads(int timeoutMs) { return g_control.waitForThreads(std::chrono::milliseconds(timeoutMs)); }

uint32_t SweepInboundQueues() { return zv::queue::QueueSweeper(sweepPolicy(), g_control).sweep(); }

int RouterCollector() {
  WriteDebugLog("Initialised Queue Router Collector Thread\n");
  return zv::queue::QueueSweeper(sweepPolicy(), g_control).run();
}

}  // namespace zv::router
