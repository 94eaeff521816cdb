// The queue sweeper: claims by its rule, the thread bound, the pause that
// ends at the hand-over, the start-up reset by the master, and the rewrite
// of chosen command-file keys.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/registry_access.h"
#include "connectors/queue/queue_sweeper.h"
#include "testsupport/files.h"
#include "testsupport/queue_items.h"
#include "testsupport/temp_home.h"

namespace {

using namespace zv::queue;
using namespace std::chrono_literals;

// The function-local static is built at the first call and shared by both suites here. The fixture
// takes the folder "queues" below it and the key test takes "keys", so neither clears the other's
// files.
testsupport::TempHome& Home() {
  static testsupport::TempHome home("queue-sweeper-tests");
  return home;
}

// The number becomes 32 upper-case hex digits padded with zeros, so item(10) is 31 zeros, then
// "A.MAI". drop() uses the same text as file name and as MessageID, which is why tests can compare
// delivered IDs with item(n).
std::string item(int n) {
  char name[64];
  std::snprintf(name, sizeof name, "%032X.MAI", n);
  return name;
}

// What the delivery threads saw, and a gate that holds them.
struct Deliveries {
  // Guards ids, statuses and open, which the delivery threads and the test thread share; changed
  // is notified for a new delivery as well as for a change of the gate.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> ids;
  std::set<std::string> statuses;
  bool open = true;

  // Records the delivery before it blocks at the gate, so a held thread already counts for
  // waitForCount(). The record is owned by this call and lives until the gate lets it return.
  void deliver(std::unique_ptr<MessageContext> record) {
    std::unique_lock<std::mutex> lk(lock);
    ids.push_back(std::string(FieldText(record->MessageID)));
    statuses.insert(std::string(FieldText(record->Status)));
    changed.notify_all();
    // The wait gives up the lock while it sleeps, so further threads can record their items behind
    // a closed gate. With open true it returns at once.
    changed.wait(lk, [this] { return open; });
  }
  // Returns false after 60 seconds instead of hanging, and is satisfied by more deliveries than
  // asked for; tests that need an exact set compare ids afterwards.
  bool waitForCount(size_t count) {
    std::unique_lock<std::mutex> lk(lock);
    return changed.wait_for(lk, 60s, [&] { return ids.size() >= count; });
  }
  void setOpen(bool value) {
    {
      // The flag changes under the lock: otherwise a thread that had just found the gate closed,
      // but was not yet asleep, could miss the notification.
      std::lock_guard<std::mutex> guard(lock);
      open = value;
    }
    changed.notify_all();
  }
};

class Sweeper : public ::testing::Test {
 protected:
  // Sets up only what the tests have in common. Each test makes its own changes to policy before
  // it constructs its QueueSweeper.
  void SetUp() override {
    root = testsupport::FreshFolder(Home().path("queues"));
    queue = root + "/SF/Outgoing";
    testsupport::MakeFolder(queue + "/Messages");
    control = std::make_unique<CollectorControl>();
    policy.serviceName = "SF";
    policy.root = root;
    policy.queues = {{"SF", queue}};
    policy.prepare = [this](MessageContext& record, const std::string&) { ReadCommandFile(root, record); };
    policy.deliver = [this](std::unique_ptr<MessageContext> record) { deliveries.deliver(std::move(record)); };
  }
  void TearDown() override {
    // The gate opens first, because a test that ended with it closed leaves threads held in
    // deliver(). They must finish before the fixture goes, as they reach deliveries through the
    // captured this.
    deliveries.setOpen(true);
    EXPECT_TRUE(control->waitForThreads(60s));
  }

  // A sendTime of 0 is long past, so an item dropped without one is due at once; other values are
  // Unix seconds, as in GetUnixTime() + 3600 for an hour ahead.
  void drop(int n, const std::string& status = "Unsent", int64_t sendTime = 0) {
    testsupport::DropQueueItem(queue, item(n), "Subject: x\r\n\r\nbody\r\n",
                               "Recipients=[SF:po/a]\r\nNextSendTime=" + std::to_string(sendTime) +
                                   "\r\nStatus=" + status + "\r\nMessageID=" + item(n) + "\r\n");
  }
  // Reads the command file on disk, so it shows what a claim wrote there and not what the record
  // in memory holds.
  std::string status(int n) { return testsupport::CommandFileValue(queue + "/" + item(n), "Status"); }

  std::string root, queue;
  SweepPolicy policy;
  std::unique_ptr<CollectorControl> control;
  Deliveries deliveries;
};

TEST_F(Sweeper, ClaimsWaitingDueItemsAndHandsEachToAThreadOfItsOwn) {
  drop(1);
  drop(2, "Delivering");
  drop(3, "Unsent", GetUnixTime() + 3600);  // not due yet
  drop(4, "UnDelivered");
  QueueSweeper sweeper(policy, *control);
  // The result counts the items visited, not those claimed: all four count, though only item 1 has
  // the status Unsent and a send time that has come.
  EXPECT_EQ(4u, sweeper.sweep());
  // The delivery runs on another thread, so sweep() may return before the item is recorded;
  // without this wait the comparison of ids would be a race.
  ASSERT_TRUE(deliveries.waitForCount(1));
  EXPECT_EQ(deliveries.ids, std::vector<std::string>{item(1)});
  EXPECT_EQ(deliveries.statuses, std::set<std::string>{"Delivering"});
  EXPECT_EQ("Delivering", status(1));
  EXPECT_EQ("Delivering", status(2));
  EXPECT_EQ("Unsent", status(3));
  EXPECT_EQ("UnDelivered", status(4));
}

TEST_F(Sweeper, AClaimRuleOfItsOwnAndTheSendTimeLeftOut) {
  drop(1, "UnDelivered", GetUnixTime() + 3600);
  drop(2, "Unsent");
  // The rule names the status to look for, the status a claim writes, and whether the send time
  // matters. With false, item 1 is claimed although it is due only in an hour, while the Unsent
  // item 2 no longer matches.
  policy.claim = {"UnDelivered", "Routing", false};
  QueueSweeper sweeper(policy, *control);
  sweeper.sweep();
  ASSERT_TRUE(deliveries.waitForCount(1));
  EXPECT_EQ(deliveries.ids, std::vector<std::string>{item(1)});
  EXPECT_EQ("Routing", status(1));
  EXPECT_EQ("Unsent", status(2));
}

TEST_F(Sweeper, NeverRunsMoreThreadsThanTheBoundAndCountsEachWait) {
  for (int n = 1; n <= 3; ++n) drop(n);
  // The closed gate keeps each started thread running, so the bound of 2 is reached and stays
  // reached until the test opens it.
  deliveries.setOpen(false);
  // Atomic because the sweep raises it on its own thread while the test polls it.
  std::atomic<uint32_t> waits{0};
  policy.threadLimit = [] { return 2u; };
  policy.threadWaitMs = [&waits] {
    ++waits;
    return 50u;
  };
  QueueSweeper sweeper(policy, *control);
  auto sweep = std::async(std::launch::async, [&] { return sweeper.sweep(); });
  ASSERT_TRUE(deliveries.waitForCount(2));
  // The third item waits while two threads are held.
  ASSERT_TRUE(testsupport::WaitFor([&waits] { return waits.load() >= 3; }, 60000));
  EXPECT_EQ(2, control->runningThreads());
  // The item that waits for a free thread is not claimed yet: its command file still says Unsent.
  EXPECT_EQ("Unsent", status(3));
  deliveries.setOpen(true);
  ASSERT_EQ(std::future_status::ready, sweep.wait_for(60s));
  const uint32_t visited = sweep.get();
  ASSERT_TRUE(deliveries.waitForCount(3));
  // Each wait for a thread adds one to the result, besides the items: 3 items and the at least 3
  // waits seen before the gate opened give 6 or more.
  EXPECT_GE(visited, 3u + 3u);
}

TEST_F(Sweeper, ThePauseAfterAStartEndsOnceTheThreadHasItsRecord) {
  for (int n = 1; n <= 3; ++n) drop(n);
  // A pause far longer than the test may run: only the hand-over ends it.
  policy.startPauseMs = [] { return 3600u * 1000u; };
  // Without this the sweep would sit out the hour after its first start and the 60 second wait
  // below would fail; with it, all three items go through.
  policy.pauseEndsAtHandOver = true;
  QueueSweeper sweeper(policy, *control);
  auto sweep = std::async(std::launch::async, [&] { return sweeper.sweep(); });
  ASSERT_EQ(std::future_status::ready, sweep.wait_for(60s));
  EXPECT_EQ(3u, sweep.get());
  EXPECT_TRUE(deliveries.waitForCount(3));
}

TEST_F(Sweeper, APlainPauseEndsOnlyAtAStopRequest) {
  drop(1);
  drop(2);
  policy.startPauseMs = [] { return 3600u * 1000u; };
  QueueSweeper sweeper(policy, *control);
  auto sweep = std::async(std::launch::async, [&] { return sweeper.sweep(); });
  ASSERT_TRUE(deliveries.waitForCount(1));
  // A short probe that the sweep is still pausing after its first start; item 2 must then be
  // unclaimed.
  EXPECT_NE(std::future_status::ready, sweep.wait_for(200ms));
  EXPECT_EQ("Unsent", status(2));
  control->requestStop();
  ASSERT_EQ(std::future_status::ready, sweep.wait_for(60s));
  // The stop ends the pause and the sweep with it: item 2 is not claimed on the way out and
  // remains for a later run.
  EXPECT_EQ("Unsent", status(2));
}

TEST_F(Sweeper, WhileNotReadyNothingIsClaimedButEveryItemCounts) {
  drop(1);
  drop(2);
  policy.ready = [] { return false; };
  std::vector<std::pair<std::string, uint32_t>> counters;
  policy.counter = [&counters](const char* name, uint32_t value) { counters.emplace_back(name, value); };
  QueueSweeper sweeper(policy, *control);
  EXPECT_EQ(2u, sweeper.sweep());
  EXPECT_EQ("Unsent", status(1));
  // Exactly two counters are written, in this order: the poll first, then the length, whose value
  // 2 equals the result of sweep() though nothing was claimed.
  ASSERT_EQ(2u, counters.size());
  EXPECT_EQ("Outbound Queue Last Poll", counters[0].first);
  EXPECT_EQ(std::make_pair(std::string("Outbound Queue Length"), 2u), counters[1]);
}

TEST_F(Sweeper, TheMasterResetsTheQueueOnceBeforeItsFirstSweep) {
  drop(1, "Delivering");
  // Replaces the command file with one that has Retries=4 and no MessageID; the message file from
  // drop() stays. The default rule does not claim Delivering, so a delivery proves that the reset
  // took place.
  testsupport::WriteBytes(queue + "/" + item(1), "Recipients=[SF:po/a]\r\nRetries=4\r\nStatus=Delivering\r\n");
  // A short interval gives the loop the chance of several sweeps, so that a reset repeated with
  // each of them could show in the count of "reset done".
  policy.pollIntervalMs = 10;
  // Without an election the process is master at once.
  WriteRegistryDword(ZV_ROOT_KEY "\\CONNECTORS\\SF", "Cluster Mode", 2);
  std::vector<std::string> lines;
  std::mutex linesLock;
  policy.debug = [&](const std::string& text) {
    // run() writes these lines on the async thread, so the callback and the count at the end both
    // take linesLock.
    std::lock_guard<std::mutex> guard(linesLock);
    lines.push_back(text);
  };
  policy.texts.scheduledSome = "reset done\n";
  QueueSweeper sweeper(policy, *control);
  auto run = std::async(std::launch::async, [&] { return sweeper.run(); });
  ASSERT_TRUE(deliveries.waitForCount(1));
  control->requestStop();
  ASSERT_EQ(std::future_status::ready, run.wait_for(60s));
  EXPECT_EQ(deliveries.ids, std::vector<std::string>{item(1)});
  EXPECT_EQ("0", testsupport::CommandFileValue(queue + "/" + item(1), "Retries"));
  std::lock_guard<std::mutex> guard(linesLock);
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "reset done\n"));
}

// The loop sweeps at once when it starts, and again at once after a sweep
// that claimed items: an item that came while a sweep was under way (after
// its listing) does not wait for the poll interval, which is far longer
// here than the test may take.
TEST_F(Sweeper, TheFirstSweepAndTheOneAfterAClaimComeWithoutThePollInterval) {
  drop(1);
  policy.pollIntervalMs = 3600 * 1000;
  WriteRegistryDword(ZV_ROOT_KEY "\\CONNECTORS\\SF", "Cluster Mode", 2);
  // Item 2 is written while item 1 is claimed, after the listing.
  policy.prepare = [this](MessageContext& record, const std::string&) {
    ReadCommandFile(root, record);
    // The check on item 1 keeps item 2's own claim from dropping the item again.
    if (std::string(FieldText(record.MessageID)) == item(1)) drop(2);
  };
  std::atomic<int> sweeps{0};
  policy.beforeSweep = [&] { ++sweeps; };
  QueueSweeper sweeper(policy, *control);
  auto run = std::async(std::launch::async, [&] { return sweeper.run(); });
  EXPECT_TRUE(deliveries.waitForCount(2));
  control->requestStop();
  ASSERT_EQ(std::future_status::ready, run.wait_for(60s));
  std::vector<std::string> delivered = deliveries.ids;  // each on a thread of its own
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered, (std::vector<std::string>{item(1), item(2)}));
  // Item 2 came after the first listing, so a second sweep had to find it; with an interval of an
  // hour, the poll cannot have started that sweep.
  EXPECT_GE(sweeps.load(), 2);
}

// An item whose command file arrives while the loop waits between sweeps
// is swept when it arrives, not at the end of the poll interval.
TEST_F(Sweeper, AnItemThatArrivesDuringTheWaitIsSweptAtOnce) {
  policy.pollIntervalMs = 3600 * 1000;
  WriteRegistryDword(ZV_ROOT_KEY "\\CONNECTORS\\SF", "Cluster Mode", 2);
  std::mutex sweptLock;
  std::condition_variable sweptChanged;
  int swept = 0;
  // The length counter is written as a sweep ends.
  policy.counter = [&](const char* name, uint32_t) {
    // A sweep reports more than one counter; the length alone is counted here, so swept rises once
    // for each sweep.
    if (std::string(name) != "Outbound Queue Length") return;
    std::lock_guard<std::mutex> guard(sweptLock);
    ++swept;
    sweptChanged.notify_all();
  };
  QueueSweeper sweeper(policy, *control);
  auto run = std::async(std::launch::async, [&] { return sweeper.run(); });
  {
    std::unique_lock<std::mutex> lk(sweptLock);
    // The first sweep, over an empty queue, must end before item 5 is dropped. Otherwise that
    // sweep could pick the item up itself and the test would not show that an arrival wakes the
    // loop.
    ASSERT_TRUE(sweptChanged.wait_for(lk, 60s, [&] { return swept >= 1; }));
  }
  drop(5);
  EXPECT_TRUE(deliveries.waitForCount(1));
  control->requestStop();
  ASSERT_EQ(std::future_status::ready, run.wait_for(60s));
  EXPECT_EQ(deliveries.ids, std::vector<std::string>{item(5)});
}

TEST_F(Sweeper, AnInvalidMessageIdGivesWayToTheFileName) {
  // The ID in the command file holds path parts and differs from the file's name; the record
  // delivered must carry item(7), the name the file has in the queue.
  testsupport::DropQueueItem(queue, item(7), "x\r\n", "Status=Unsent\r\nMessageID=../../etc/passwd\r\n");
  QueueSweeper sweeper(policy, *control);
  sweeper.sweep();
  ASSERT_TRUE(deliveries.waitForCount(1));
  EXPECT_EQ(deliveries.ids, std::vector<std::string>{item(7)});
}

// What writers killed half way left in the queue and its message folder
// goes with the next pass; a file whose writer still lives stays, and the
// items are swept as ever.
TEST_F(Sweeper, APassRemovesWhatDeadWritersLeftAndKeepsWhatLiveOnesHold) {
  // The child ends at once, and waitpid() reaps it: until then a zombie would still hold the
  // process ID, and its writer would look alive. _exit() keeps the child from running the test
  // program's exit handlers.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  // The name carries the writer's process ID after the item name. The files differ in that ID,
  // ended or still running, and this decides which are removed.
  const auto tail = [](pid_t pid) { return "." + std::to_string(pid) + ".0.0badf00d.zvtmp"; };
  const std::vector<std::string> dead = {queue + "/." + item(7) + tail(ended),
                                         queue + "/Messages/." + item(7) + tail(ended)};
  const std::string live = queue + "/Messages/." + item(8) + tail(::getpid());
  for (const std::string& path : dead) testsupport::WriteBytes(path, "half");
  testsupport::WriteBytes(live, "growing");
  drop(1);
  QueueSweeper sweeper(policy, *control);
  // Only item 1 counts: neither the leftovers nor the live writer's file is taken for an item.
  EXPECT_EQ(1u, sweeper.sweep());
  ASSERT_TRUE(deliveries.waitForCount(1));
  for (const std::string& path : dead) EXPECT_FALSE(testsupport::Exists(path)) << path;
  EXPECT_TRUE(testsupport::Exists(live));
  EXPECT_TRUE(testsupport::Exists(queue + "/Messages/" + item(1)));
}

TEST(CommandFileKeys, RewritesChosenKeysOnlyWhileTheStatusHolds) {
  const std::string folder = testsupport::FreshFolder(Home().path("keys"));
  const std::string path = folder + "/" + item(1);
  testsupport::WriteBytes(path, "Recipients=[SMTP:a@b];[SMTP:c@d]\r\nRetries=0\r\nStatus=Routing\r\nSubject=s\n");
  // The file says Routing while the call expects Delivering, so it returns 0 and changes nothing;
  // the result of the next call would show it otherwise.
  EXPECT_EQ(0, RewriteCommandFileKeys(path, {{"Status", "UnDelivered"}}, "Delivering"));
  // The expected status "routing" matches "Routing", so the comparison ignores case.
  ASSERT_EQ(1, RewriteCommandFileKeys(path,
                                      {{"Recipients", "[SMTP:c@d]"},
                                       {"Retries", "1"},
                                       {"NextSendTime", "1700000900"},
                                       {"Status", "UnDelivered"}},
                                      "routing"));
  // Keys already there keep their place and line ending, as the bare "\n" after Subject shows;
  // NextSendTime was missing and is added at the end with "\r\n".
  EXPECT_EQ("Recipients=[SMTP:c@d]\r\nRetries=1\r\nStatus=UnDelivered\r\nSubject=s\n"
            "NextSendTime=1700000900\r\n",
            testsupport::ReadBytes(path));
  // A value with a line break would add a second Recipients line to the file, so it is refused
  // with 0. A file that does not exist gives 0 too.
  EXPECT_EQ(0, RewriteCommandFileKeys(path, {{"Status", "Unsent\r\nRecipients=[SMTP:x@y]"}}));
  EXPECT_EQ(0, RewriteCommandFileKeys(folder + "/" + item(2), {{"Status", "Unsent"}}));
}

}  // namespace
