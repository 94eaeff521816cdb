// The queue collector and the delivery thread bookkeeping.
#include "connectors/postoffice/queue_collector.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock.h"
#include "connectors/postoffice/cluster_role.h"
#include "connectors/postoffice/delivery_thread.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/postoffice/store_binding.h"
#include "connectors/queue/command_files.h"
#include "platform/names.h"
#include "platform/paths.h"
#include "services/framework/collector_control.h"
#include "services/framework/client_notification.h"
#include "services/framework/statistics.h"

namespace zv::postoffice {
namespace {

CollectorControl g_control;

std::mutex g_counterLock;
std::map<std::string, uint32_t> g_counters;

void setCounter(const char* name, uint32_t value) {
  if (Settings().UpdateStatistics == 1) SetStatisticCounter(kSFKey, name, value);
}

}  // namespace

void RequestCollectorStop() { g_control.requestStop(); }
void ClearCollectorStop() { g_control.clearStop(); }
bool CollectorStopRequested() { return g_control.stopRequested(); }
int RunningDeliveryThreads() { return g_control.runningThreads(); }
void DeliveryThreadStarted() { g_control.threadStarted(); }
void DeliveryThreadEnded() { g_control.threadEnded(); }
bool WaitForDeliveryThreads(int timeoutMs) { return g_control.waitForThreads(std::chrono::milliseconds(timeoutMs)); }

void CountStatistic(const char* name) {
  uint32_t value;
  {
    std::lock_guard<std::mutex> guard(g_counterLock);
    value = ++g_counters[name];
  }
  setCounter(name, value);
}

int ScheduleQueuedMessages() {
  WriteDebugLog("[SYSTEM] Scheduling Queued Messages\n");
  const std::string outgoing = Settings().OutgoingDirectory;
  const auto entries = outgoing.empty() ? std::vector<zv::path::DirEntry>{} : zv::path::list(outgoing, "*.MAI");
  size_t files = 0;
  for (const auto& entry : entries) {
    if (entry.isDirectory) continue;
    ++files;
    zv::queue::ResetMessageStatus(outgoing, entry.name);
  }
  if (files == 0)
    WriteDebugLog(
        "[SYSTEM]  Completed Scheduling Queued Items. (No outgoing message files were found in the  queue).\n");
  else
    WriteDebugLog("[SYSTEM] Completed Scheduling Queued Items.\n");
  return 1;
}

uint32_t SweepOutgoingQueue() {
  const std::string outgoing = Settings().OutgoingDirectory;
  // Without a root the items could be claimed but never read or removed.
  if (Settings().ConnectorRoot.empty()) {
    static std::once_flag told;
    std::call_once(told, [&] {
      WriteDebugLogFormat("The outgoing queue (%s) lies in no connector root; no item is delivered.\n",
                          outgoing.c_str());
    });
    return 0;
  }
  const std::string pattern = zv::path::join(outgoing, "*.MAI");
  setCounter("Outbound Queue Last Poll", static_cast<uint32_t>(GetUnixTime()));
  const auto entries = outgoing.empty() ? std::vector<zv::path::DirEntry>{} : zv::path::list(outgoing, "*.MAI");
  if (entries.empty()) WriteDebugLogAbove(9, "Spooling Queue (%s) is empty.\n", pattern.c_str());
  uint32_t sweepCount = 0;
  for (const auto& entry : entries) {
    if (entry.isDirectory) continue;
    if (CollectorStopRequested()) break;
    ++sweepCount;
    // Wait for a free delivery thread; a thread that ends wakes the wait early.
    for (;;) {
      const uint32_t limit = ConnectorDword("Maximum Pickup Threads", 10);
      if (static_cast<uint32_t>(RunningDeliveryThreads()) < limit) break;
      if (CollectorStopRequested()) return sweepCount;
      g_control.waitForRoom(std::chrono::milliseconds(static_cast<int>(ConnectorDword("Outbound Poll Delay", 1000))),
                            limit);
      ++sweepCount;
    }
    auto record = std::make_unique<MessageContext>();
    std::memset(record.get(), 0, sizeof *record);
    zv::queue::ClearMessageRecord(*record);
    zv::queue::SetFieldText(record->ConnectorName, "SF");
    zv::queue::SetFieldText(record->MessageID, entry.name);
    if (zv::queue::LockCommandFile(outgoing, entry.name, "Delivering") != 1) {
      WriteDebugLogAbove(9,
                         "Unable to lock message %s for sending. Another process is currently accessing the message "
                         "file.\n",
                         entry.name.c_str());
      continue;
    }
    zv::queue::ReadCommandFile(Settings().ConnectorRoot, *record);
    // Every path of the item is built from its MessageID: one that is no
    // single name would reach outside the queue, so the listing's name stands.
    if (!zv::names::isValidComponent(zv::queue::FieldText(record->MessageID))) {
      WriteDebugLogFormat("Message %s names an invalid MessageID; its file name is used.\n", entry.name.c_str());
      zv::queue::SetFieldText(record->MessageID, entry.name);
    }
    zv::queue::SetFieldText(record->Status, "Delivering");
    DeliveryThreadStarted();
    try {
      std::thread(DeliveryThread, std::move(record)).detach();
    } catch (...) {
      // The item stays Delivering; the next start resets it.
      DeliveryThreadEnded();
      WriteDebugLog("Failed to start send thread...\n");
    }
    const uint32_t pause = ConnectorDword("Post Delivery Thread Creation Delay", 50);
    if (pause > 0) g_control.pause(std::chrono::milliseconds(static_cast<int>(pause)));
  }
  setCounter("Outbound Queue Length", sweepCount);
  return sweepCount;
}

int QueueCollector() {
  StoreLibrary_Init();
  LoadClusterNotificationProvider();
  setCounter("Service Start", static_cast<uint32_t>(GetUnixTime()));
  WriteDebugLog("Initalised Postoffice Connector Collector Thread\n");
  ClusterService cluster;
  Cluster_Service_Initialize(cluster);
  std::snprintf(cluster.ServiceName, sizeof cluster.ServiceName, "SF");
  Cluster_Service_GetConfiguration(cluster);

  const uint32_t interval = Settings().OutgoingPollInterval;
  WriteDebugLogAbove(5,
                     "Outbound Poll Interval: %ld seconds. (Outbound message queue will be polled every %ld seconds "
                     "for new messages after a queue sweep)\n",
                     static_cast<long>(interval), static_cast<long>(interval));
  const long threads = static_cast<long>(ConnectorDword("Maximum Pickup Threads", 10));
  WriteDebugLogAbove(
      5, "Max Send Theads: %ld threads. (Postoffice Connector will deliver upto %ld messages at a time)\n", threads,
      threads);

  // Items claimed by a run that died are reset only by the master, so that
  // another node's items in delivery are not delivered twice.
  bool reset = false;
  while (!CollectorStopRequested()) {
    g_control.pause(std::chrono::milliseconds(static_cast<int>(interval * 1000)));
    if (CollectorStopRequested()) break;
    if (Cluster_Service_AcquireRole(cluster) == 1) {
      if (!reset) {
        ScheduleQueuedMessages();
        reset = true;
      }
      SweepOutgoingQueue();
      Cluster_Service_ReleaseRole(cluster);
    } else {
      WriteDebugLogAbove(9,
                         "Server role was elected as slave server, This server will not processes the queue until "
                         "next election.\n");
    }
  }
  return StoreLibrary_UnInit();
}

}  // namespace zv::postoffice
