// The queue sweeper.
#include "connectors/queue/queue_sweeper.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "connectors/queue/cluster_role.h"
#include "connectors/queue/queue_watch.h"
#include "platform/names.h"
#include "platform/paths.h"

namespace zv::queue {
namespace {

using std::chrono::milliseconds;

// The text with its first "%s" replaced by value.
std::string filled(const std::string& text, const std::string& value) {
  const size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  return text.substr(0, at) + value + text.substr(at + 2);
}

uint32_t now32() { return static_cast<uint32_t>(GetUnixTime()); }

}  // namespace

QueueSweeper::QueueSweeper(SweepPolicy policy, CollectorControl& control)
    : policy_(std::move(policy)), control_(control) {}

void QueueSweeper::debug(const std::string& text) const {
  if (!text.empty() && policy_.debug) policy_.debug(text);
}

void QueueSweeper::debugAbove(uint32_t threshold, const std::string& text) const {
  if (!text.empty() && policy_.levelAbove && policy_.levelAbove(threshold)) debug(text);
}

void QueueSweeper::count(const zv::settings::Setting& counter, uint32_t value) const {
  // The name is a literal of the table, so its view ends in a terminator.
  if (policy_.counter) policy_.counter(counter.name.data(), value);
}

int QueueSweeper::scheduleQueuedMessages() {
  debug(policy_.texts.scheduling);
  size_t files = 0;
  for (const SweptQueue& queue : policy_.queues) {
    if (queue.directory.empty()) continue;
    for (const auto& entry : zv::path::list(queue.directory, "*.MAI")) {
      if (entry.isDirectory) continue;
      ++files;
      if (policy_.reset)
        policy_.reset(queue.directory, entry.name);
      else
        ResetMessageStatus(queue.directory, entry.name);
    }
  }
  debug(files == 0 ? policy_.texts.scheduledNone : policy_.texts.scheduledSome);
  return 1;
}

bool QueueSweeper::waitForFreeThread(uint32_t& visited) {
  if (!policy_.threadLimit) return true;
  // A thread that ends wakes the wait early.
  for (;;) {
    const uint32_t limit = policy_.threadLimit();
    if (static_cast<uint32_t>(control_.runningThreads()) < limit) return true;
    if (control_.stopRequested()) return false;
    const uint32_t wait = policy_.threadWaitMs ? policy_.threadWaitMs() : 1000;
    control_.waitForRoom(milliseconds(static_cast<int64_t>(wait)), limit);
    ++visited;
  }
}

void QueueSweeper::startThread(std::unique_ptr<MessageContext> record) {
  const uint64_t ticket = control_.threadStarted();
  try {
    // The thread may outlive the sweeper (a stop that gives up waiting):
    // it keeps its own copy of the work and the connector's control.
    std::thread(
        [deliver = policy_.deliver, control = &control_](std::unique_ptr<MessageContext> own) {
          control->handedOver();
          deliver(std::move(own));
          control->threadEnded();
        },
        std::move(record))
        .detach();
  } catch (...) {
    // The item stays claimed; the next start resets it.
    control_.handedOver();
    control_.threadEnded();
    debug(policy_.texts.threadFailed);
  }
  const uint32_t pause = policy_.startPauseMs ? policy_.startPauseMs() : 0;
  if (pause == 0) return;
  if (policy_.pauseEndsAtHandOver)
    control_.pauseUntilHandedOver(milliseconds(static_cast<int64_t>(pause)), ticket);
  else
    control_.pause(milliseconds(static_cast<int64_t>(pause)));
}

uint32_t QueueSweeper::sweepQueue(const SweptQueue& queue) {
  // What writers killed half way left in the queue (command and message
  // files under their temporary names) goes with the next pass.
  if (!queue.directory.empty()) {
    const std::string folder = zv::path::resolve(queue.directory);
    zv::path::sweepDeadTemporaries(folder);
    zv::path::sweepDeadTemporaries(zv::path::join(folder, "Messages"));
  }
  const auto entries = queue.directory.empty() ? std::vector<zv::path::DirEntry>{}
                                               : zv::path::list(queue.directory, "*.MAI");
  if (entries.empty()) debugAbove(9, filled(policy_.texts.emptyQueue, zv::path::join(queue.directory, "*.MAI")));
  const bool ready = !policy_.ready || policy_.ready();
  uint32_t visited = 0;
  for (const auto& entry : entries) {
    if (entry.isDirectory) continue;
    if (control_.stopRequested()) break;
    ++visited;
    if (!ready) continue;
    if (!waitForFreeThread(visited)) break;
    auto record = std::make_unique<MessageContext>();
    std::memset(record.get(), 0, sizeof *record);
    ClearMessageRecord(*record);
    SetFieldText(record->ConnectorName, queue.connector);
    SetFieldText(record->MessageID, entry.name);
    if (ClaimCommandFile(queue.directory, entry.name, policy_.claim) != 1) {
      debugAbove(9, filled(policy_.texts.busyItem, entry.name));
      continue;
    }
    const std::string commandFile = zv::path::join(queue.directory, entry.name);
    if (policy_.prepare) policy_.prepare(*record, commandFile);
    // Every path of the item is built from its MessageID: one that is no
    // single name would reach outside the queue, so the listing's name stands.
    if (!zv::names::isValidComponent(FieldText(record->MessageID))) {
      debug("Message " + entry.name + " names an invalid MessageID; its file name is used.\n");
      SetFieldText(record->MessageID, entry.name);
    }
    SetFieldText(record->Status, policy_.claim.claimedStatus);
    ++claimed_;
    startThread(std::move(record));
  }
  return visited;
}

uint32_t QueueSweeper::sweep() {
  // Without a root the items could be claimed but never read or removed.
  if (policy_.root.empty()) {
    static std::once_flag told;
    std::call_once(told, [&] {
      const std::string folder = policy_.queues.empty() ? std::string() : policy_.queues.front().directory;
      debug("The outgoing queue (" + folder + ") lies in no connector root; no item is delivered.\n");
    });
    return 0;
  }
  count(*policy_.counters.lastPoll, now32());
  claimed_ = 0;
  if (policy_.beforeSweep) policy_.beforeSweep();
  uint32_t visited = 0;
  for (const SweptQueue& queue : policy_.queues) {
    if (control_.stopRequested()) break;
    visited += sweepQueue(queue);
  }
  count(*policy_.counters.length, visited);
  return visited;
}

int QueueSweeper::run() {
  ClusterService cluster;
  Cluster_Service_Initialize(cluster);
  std::snprintf(cluster.ServiceName, sizeof cluster.ServiceName, "%s", policy_.serviceName.c_str());
  std::snprintf(cluster.Role, sizeof cluster.Role, "%s", policy_.clusterRole.c_str());
  cluster.Agent = 0;
  Cluster_Service_GetConfiguration(cluster);
  count(*policy_.counters.serviceStart, now32());

  // Items claimed by a run that died are reset only by the master, so that
  // another node's items in delivery are not delivered twice.
  bool reset = false;
  // The first sweep comes at once, and so does the one after a sweep that
  // claimed items (more are likely to have come meanwhile: a listing taken
  // while a writer was still filling the queue); after a sweep that found
  // nothing to claim, the poll interval.
  // Command files that arrive end the wait (the interval still bounds it).
  std::vector<std::string> folders;
  for (const SweptQueue& queue : policy_.queues) folders.push_back(queue.directory);
  QueueWatch watch(folders, [this] { control_.itemsArrived(); });
  bool again = true;
  while (!control_.stopRequested()) {
    if (!again) control_.waitForItems(milliseconds(static_cast<int64_t>(policy_.pollIntervalMs)));
    again = false;
    if (control_.stopRequested()) break;
    if (Cluster_Service_AcquireRole(cluster) != 1) {
      debugAbove(9, policy_.texts.slave);
      continue;
    }
    if (!reset) {
      scheduleQueuedMessages();
      reset = true;
    }
    control_.itemsSwept();
    sweep();
    again = claimed_ > 0;
    Cluster_Service_ReleaseRole(cluster);
  }
  return 1;
}

}  // namespace zv::queue
