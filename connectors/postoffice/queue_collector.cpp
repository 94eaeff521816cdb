// The postoffice connector's policy for the queue sweeper, and its counters.
#include "connectors/postoffice/queue_collector.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "connectors/postoffice/delivery_thread.h"
#include "connectors/postoffice/poc_logs.h"
#include "connectors/postoffice/poc_settings.h"
#include "connectors/postoffice/store_binding.h"
#include "connectors/queue/collector_control.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/kept_items.h"
#include "connectors/queue/queue_sweeper.h"
#include "services/runtime/client_notification.h"
#include "services/runtime/statistics.h"

using namespace zv::runtime;

namespace zv::poc {
namespace {

// The sweepers built below are temporaries that live for one call. What has to outlast them, the
// stop request and the count of running delivery threads, is kept here and passed to each of them
// by reference or handle, so the stop and wait functions see the same state.
CollectorControl g_control;

std::mutex g_counterLock;
// Keyed by the address of the setting object, not by its name, so a counter has to be passed as
// the same object each time. Guarded by g_counterLock.
std::map<const zv::settings::Setting*, uint32_t> g_counters;

// Writes the total as given and adds nothing to a stored value. While updates are off
// CountStatistic still counts in memory, so a later write includes what was counted meanwhile.
void setCounter(const zv::settings::Setting& counter, uint32_t value) {
  if (Settings().UpdateStatistics == 1)
    SetStatisticCounter(zv::settings::keyOf(counter).c_str(), std::string(counter.name).c_str(), value);
}

zv::queue::SweepPolicy sweepPolicy() {
  zv::queue::SweepPolicy policy;
  policy.serviceName = "SF";
  policy.root = Settings().ConnectorRoot;
  policy.queues = {{"SF", Settings().OutgoingDirectory}};
  policy.claim = {"Unsent", "Delivering", true};
  // The setting is in seconds, so 10 becomes 10000.
  policy.pollIntervalMs = Settings().OutgoingPollInterval * 1000;
  // The limit and the two pauses are callbacks that call readNumber whenever the sweeper asks,
  // unlike the poll interval, which is fixed once the policy is built.
  policy.threadLimit = [] { return zv::settings::readNumber(sf::MaximumPickupThreads); };
  policy.threadWaitMs = [] { return zv::settings::readNumber(sf::OutboundPollDelay); };
  policy.startPauseMs = [] { return zv::settings::readNumber(sf::PostDeliveryThreadCreationDelay); };
  // A command file that cannot be read still gets its thread, with the
  // fields the record has.
  policy.prepare = [](MessageContext& record, const std::string&) {
    zv::queue::ReadCommandFile(Settings().ConnectorRoot, record);
  };
  policy.deliver = [](std::unique_ptr<MessageContext> record) { DeliveryThread(std::move(record)); };
  // Items whose release for a later try could not be written then.
  policy.beforeSweep = [] { zv::queue::RetryKeptReleases(); };
  // The sweeper's counters are the key's own (its default).
  policy.counter = [](const char* name, uint32_t value) {
    // A name that sf::kTable does not hold is dropped. The value is the sweeper's own total and
    // goes past g_counters and its lock.
    if (const zv::settings::Setting* counter = sf::kTable.find(name)) setCounter(*counter, value);
  };
  policy.debug = [](const std::string& text) { WriteDebugLog(text.c_str()); };
  // Strictly above: a threshold of 5 needs a log level of at least 6.
  policy.levelAbove = [](uint32_t threshold) { return Settings().DebugLogLevel > threshold; };
  policy.texts.scheduledNone =
      "[SYSTEM]  Completed Scheduling Queued Items. (No outgoing message files were found in the  queue).\n";
  policy.texts.scheduledSome = "[SYSTEM] Completed Scheduling Queued Items.\n";
  policy.texts.threadFailed = "Failed to start send thread...\n";
  policy.texts.emptyQueue = "Spooling Queue (%s) is empty.\n";
  policy.texts.busyItem =
      "Unable to lock message %s for sending. Another process is currently accessing the message file.\n";
  policy.texts.slave =
      "Server role was elected as slave server, This server will not processes the queue until next election.\n";
  return policy;
}

}  // namespace

void RequestCollectorStop() { g_control.requestStop(); }
void ClearCollectorStop() { g_control.clearStop(); }
bool CollectorStopRequested() { return g_control.stopRequested(); }
int RunningDeliveryThreads() { return g_control.runningThreads(); }
bool WaitForDeliveryThreads(int timeoutMs) { return g_control.waitForThreads(std::chrono::milliseconds(timeoutMs)); }

void CountStatistic(const zv::settings::Setting& counter) {
  // Counted and written under one lock, so that threads counting at once
  // never leave an older value as the last one written.
  std::lock_guard<std::mutex> guard(g_counterLock);
  // The first use creates the entry at 0, so the first count of a run writes 1.
  setCounter(counter, ++g_counters[&counter]);
}

int ScheduleQueuedMessages() { return zv::queue::QueueSweeper(sweepPolicy(), g_control).scheduleQueuedMessages(); }

uint32_t SweepOutgoingQueue() { return zv::queue::QueueSweeper(sweepPolicy(), g_control).sweep(); }

int QueueCollector() {
  // The result is not checked: the collector sweeps the queue even when the store library cannot
  // be loaded.
  StoreLibrary_Init();
  LoadClusterNotificationProvider();
  // Service::start in the flow tests looks for this text in the debug log to learn that the
  // connector is up, so the wording has to stay the same in both places.
  WriteDebugLog("Initalised Postoffice Connector Collector Thread\n");
  const uint32_t interval = Settings().OutgoingPollInterval;
  WriteDebugLogAbove(5,
                     "Outbound Poll Interval: %ld seconds. (Outbound message queue will be polled every %ld seconds "
                     "for new messages after a queue sweep)\n",
                     static_cast<long>(interval), static_cast<long>(interval));
  const long threads = static_cast<long>(zv::settings::readNumber(sf::MaximumPickupThreads));
  WriteDebugLogAbove(
      5, "Max Send Theads: %ld threads. (Postoffice Connector will deliver upto %ld messages at a time)\n", threads,
      threads);
  // Blocks until a stop is requested. The store library is released only after that.
  zv::queue::QueueSweeper(sweepPolicy(), g_control).run();
  return StoreLibrary_UnInit();
}

}  // namespace zv::poc
