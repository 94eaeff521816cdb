// The queue collector: the queue sweeper (connectors/queue) the connector
// runs on its service thread. Once this process holds the cluster role it
// resets the outgoing queue (items a crashed run left claimed become Unsent
// again), then it sweeps <outgoing>/*.MAI every `Outgoing Poll Interval`
// seconds, claims each due item and starts one delivery thread per claimed
// item, never more than `Maximum Pickup Threads` at once, pausing `Post
// Delivery Thread Creation Delay` milliseconds after each start.
#pragma once

#include <cstdint>

#include "common/settings/setting.h"

namespace zv::poc {

// Runs until RequestCollectorStop; the result of unloading the store library.
int QueueCollector();
// The start-up reset of the outgoing queue. 1.
int ScheduleQueuedMessages();
// One sweep of the queue (the collector's loop body while master); the
// number of entries visited.
uint32_t SweepOutgoingQueue();

void RequestCollectorStop();
void ClearCollectorStop();
bool CollectorStopRequested();

// Delivery threads running now, and the wait for them (stop, tests).
int RunningDeliveryThreads();
// True when none runs any more within timeoutMs.
bool WaitForDeliveryThreads(int timeoutMs);

// Counters of this run (of CONNECTORS\SF), written while `Update Statistics` is 1.
void CountStatistic(const zv::settings::Setting& counter);

}  // namespace zv::poc
