// The queue sweeper every collector of the suite runs: the loop on a
// connector's service thread that works its queues. Once this process holds
// the connector's cluster role it resets each queue (items a run that died
// had claimed are handed out again), then every poll interval it lists
// <queue>/*.MAI, claims each item by the policy's claim rule, has the policy
// prepare the claimed record and starts one delivery thread per item, never
// more than the policy's bound when it has one. The first sweep comes at
// once, and so does the next after a sweep that claimed items. The policy says what differs
// between the collectors; the loop, the claim and the thread bookkeeping are
// here once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/settings/tables/postoffice_connector.h"
#include "connectors/queue/collector_control.h"
#include "connectors/queue/command_files.h"
#include "connectors/queue/message_context.h"

namespace zv::queue {

// One folder the sweeper works: the record's connector name and the folder.
struct SweptQueue {
  std::string connector;  // "SF": the record's connector name
  std::string directory;  // <root>/SF/Outgoing
};

// The debug lines of the loop; an empty text is not written. The lines
// with a threshold go out only while levelAbove(threshold) holds.
struct SweepTexts {
  std::string scheduling = "[SYSTEM] Scheduling Queued Messages\n";
  std::string scheduledNone;  // the start-up reset found no item
  std::string scheduledSome;  // after the start-up reset of the items found
  std::string threadFailed;   // a delivery thread could not be started
  // Above level 9, %s the search pattern; the item's file name; none.
  std::string emptyQueue;
  std::string busyItem;
  std::string slave;
};

// The counters the sweeper keeps in the connector's key (the postoffice
// connector's declarations unless a connector names its own).
struct SweepCounters {
  const zv::settings::Setting* serviceStart = &zv::settings::postoffice_connector::ServiceStart;
  const zv::settings::Setting* lastPoll = &zv::settings::postoffice_connector::OutboundQueueLastPoll;
  const zv::settings::Setting* length = &zv::settings::postoffice_connector::OutboundQueueLength;
};

struct SweepPolicy {
  std::string serviceName;  // the cluster service: "SF", "LS"
  SweepCounters counters;
  std::string clusterRole;  // "" gives "OU"
  // Where every path of an item lies; no item is swept without it.
  std::string root;
  std::vector<SweptQueue> queues;
  ClaimRule claim;
  uint32_t pollIntervalMs = 1000;
  // The bound on delivery threads running at once, read at each use; none
  // when empty. threadWaitMs: the wait for a free thread before the same
  // item is tried again.
  std::function<uint32_t()> threadLimit;
  std::function<uint32_t()> threadWaitMs;
  // The pause after each thread start (milliseconds, read at each use), and
  // whether it ends as soon as the new thread has taken its record.
  std::function<uint32_t()> startPauseMs;
  bool pauseEndsAtHandOver = false;
  // False while nothing may be claimed: items wait (and are counted).
  std::function<bool()> ready;
  // Runs at the start of every sweep (kept releases tried again).
  std::function<void()> beforeSweep;
  // Reads the claimed item into the record, whose connector name and
  // MessageID (the file name) are set; commandFile is its path.
  std::function<void(MessageContext& record, const std::string& commandFile)> prepare;
  // One delivery thread's work; it owns the record. The sweeper counts the
  // thread from its start to the end of this call.
  std::function<void(std::unique_ptr<MessageContext> record)> deliver;
  // The start-up reset of one item (ResetMessageStatus when empty).
  std::function<int(const std::string& directory, const std::string& name)> reset;
  // Writes the counters of counters, handed by name; none when empty.
  std::function<void(const char* name, uint32_t value)> counter;
  std::function<void(const std::string& text)> debug;
  std::function<bool(uint32_t threshold)> levelAbove;
  SweepTexts texts;
};

class QueueSweeper {
 public:
  QueueSweeper(SweepPolicy policy, CollectorControl& control);

  // The collector loop: runs until a stop is requested. 1.
  int run();
  // The start-up reset of every queue. 1.
  int scheduleQueuedMessages();
  // One sweep of every queue (the loop's body while master); the entries
  // visited, plus one for every wait for a free thread.
  uint32_t sweep();

 private:
  uint32_t sweepQueue(const SweptQueue& queue);
  bool waitForFreeThread(uint32_t& visited);
  void startThread(std::unique_ptr<MessageContext> record);
  void debug(const std::string& text) const;
  void debugAbove(uint32_t threshold, const std::string& text) const;
  void count(const zv::settings::Setting& counter, uint32_t value) const;

  SweepPolicy policy_;
  CollectorControl& control_;
  uint32_t claimed_ = 0;  // items the last sweep claimed
};

}  // namespace zv::queue
