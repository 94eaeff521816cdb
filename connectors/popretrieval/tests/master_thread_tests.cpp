// The polling master thread in this process, over the real tab-delimited
// backends, with retrieval threads whose bodies the tests hold and release
// and with the thread's pauses recorded instead of slept.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connectors/popretrieval/master_thread.h"
#include "connectors/popretrieval/retrieval_context.h"
#include "connectors/popretrieval/retrieval_logs.h"
#include "connectors/popretrieval/retrieval_service.h"
#include "connectors/popretrieval/tests/popc_test_support.h"

namespace {

using namespace popctest;
using namespace zv::popc;

// Retrieval bodies that wait until the test lets them end.
struct HeldBodies {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> started;  // mail servers, in start order
  int tokens = 0;
  bool open = false;

  void run(RetrievalContext& context) {
    std::unique_lock guard(lock);
    started.push_back(context.MailServer);
    changed.notify_all();
    changed.wait(guard, [&] { return open || tokens > 0; });
    if (!open) --tokens;
  }
  void release(int count) {
    std::lock_guard guard(lock);
    tokens += count;
    changed.notify_all();
  }
  void releaseAll() {
    std::lock_guard guard(lock);
    open = true;
    changed.notify_all();
  }
  std::vector<std::string> order() {
    std::lock_guard guard(lock);
    return started;
  }
};

// The master thread's pauses, recorded; a thread-limit pause yields briefly
// so the walk does not spin.
struct RecordedWaits {
  std::mutex lock;
  std::vector<uint32_t> waits;
  bool wait(uint32_t ms) {
    {
      std::lock_guard guard(lock);
      waits.push_back(ms);
    }
    if (ms == 2000) std::this_thread::yield();
    return false;
  }
  std::vector<uint32_t> all() {
    std::lock_guard guard(lock);
    return waits;
  }
};

std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

class MasterThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRetrievalConfiguration();
    SetPopcDword("Post Retrieve Message Wait", 500);
    WriteMailboxes({{"alice", 1}, {"carol", 1}});
    static const bool loaded = [] {
      LoadRetrievalConfiguration();
      return true;
    }();
    (void)loaded;
    ASSERT_NE(POPRetrievalBackend, nullptr);
    ASSERT_NE(PostofficeBackend, nullptr);
    ConfigureRetrievalLogs();
    OpenDebugLog();
    ClearRetrievalStop();
    SetRetrievalThreadBody([this](RetrievalContext& c) { bodies.run(c); });
    SetMasterThreadWait([this](uint32_t ms) { return waits.wait(ms); });
  }
  void TearDown() override {
    bodies.releaseAll();
    EXPECT_TRUE(WaitFor([] { return RunningRetrievalThreads.load() == 0; }, 10000));
    SetRetrievalThreadBody(nullptr);
    SetMasterThreadWait(nullptr);
    CloseDebugLog();
  }
  static std::vector<Account> accounts(const std::vector<std::string>& servers) {
    std::vector<Account> list;
    for (const std::string& server : servers) {
      Account a;
      a.server = server;
      list.push_back(a);
    }
    return list;
  }

  HeldBodies bodies;
  RecordedWaits waits;
};

TEST_F(MasterThreadTest, ThreadLimitRetriesTheSameAccountEveryTwoSecondsUntilAThreadEnds) {
  SetPopcDword("Maximum Threads", 2);
  const std::vector<std::string> servers = {"127.0.0.11", "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15"};
  WriteAccounts(accounts(servers));
  std::thread poll(RunRetrievalPoll);

  ASSERT_TRUE(WaitFor(
      [&] {
        auto w = waits.all();
        return std::count(w.begin(), w.end(), 2000u) >= 3 && bodies.order().size() == 2;
      },
      10000));
  // Threads run their bodies in any order; the walk starts them in table order.
  EXPECT_EQ(sorted(bodies.order()), (std::vector<std::string>{"127.0.0.11", "127.0.0.12"}));
  EXPECT_EQ(RunningRetrievalThreads.load(), 2);
  auto w = waits.all();
  ASSERT_GE(w.size(), 5u);
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 5), (std::vector<uint32_t>{500, 500, 2000, 2000, 2000}));

  bodies.release(1);
  ASSERT_TRUE(WaitFor([&] { return bodies.order().size() == 3; }, 10000));
  EXPECT_EQ(bodies.order()[2], "127.0.0.13");
  bodies.releaseAll();
  poll.join();
  ASSERT_TRUE(WaitFor([&] { return bodies.order().size() == 5; }, 10000));
  EXPECT_EQ(sorted(bodies.order()), servers);
  w = waits.all();
  EXPECT_EQ(std::count(w.begin(), w.end(), 500u), 5);
  EXPECT_TRUE(std::all_of(w.begin(), w.end(), [](uint32_t ms) { return ms == 500 || ms == 2000; }));
}

TEST_F(MasterThreadTest, APollWhileAThreadRunsIsSkipped) {
  WriteAccounts(accounts({"127.0.0.21"}));
  RunRetrievalPoll();
  ASSERT_TRUE(WaitFor([&] { return bodies.order().size() == 1; }, 10000));
  RunRetrievalPoll();
  EXPECT_NE(DebugLog().find("Skipped poll as still connected to 1 servers.\n"), std::string::npos) << DebugLog();
  EXPECT_EQ(bodies.order().size(), 1u);
  bodies.releaseAll();
  ASSERT_TRUE(WaitFor([] { return RunningRetrievalThreads.load() == 0; }, 10000));
  RunRetrievalPoll();
  ASSERT_TRUE(WaitFor([&] { return bodies.order().size() == 2; }, 10000));
}

TEST_F(MasterThreadTest, TheWalkGoesOnAfterARemovalAndPassesOverInvalidNames) {
  std::vector<Account> list = accounts({"127.0.0.31", "127.0.0.32", "127.0.0.33", "127.0.0.34"});
  list[1].mailbox = "ghost";
  list[2].mailbox = "..";
  WriteAccounts(list);
  bodies.releaseAll();
  RunRetrievalPoll();
  ASSERT_TRUE(WaitFor([&] { return RunningRetrievalThreads.load() == 0; }, 10000));
  EXPECT_EQ(sorted(bodies.order()), (std::vector<std::string>{"127.0.0.31", "127.0.0.34"})) << DebugLog();
  const std::string table = AccountTable();
  EXPECT_EQ(table.find("ghost"), std::string::npos);
  EXPECT_NE(table.find("127.0.0.33"), std::string::npos);  // never removed
  EXPECT_EQ(Count(DebugLog(), "Skipped account with an invalid local mailbox name"), 1u);
}

TEST_F(MasterThreadTest, AStopDuringTheThreadLimitWaitEndsTheMasterThread) {
  SetPopcDword("Maximum Threads", 1);
  WriteAccounts(accounts({"127.0.0.41", "127.0.0.42"}));
  SetMasterThreadWait(nullptr);  // the real waits, which end at a stop
  StartMasterThread(1000);
  ASSERT_TRUE(WaitFor([&] { return bodies.order().size() == 1; }, 10000));
  RequestRetrievalStop();
  std::atomic<bool> joined{false};
  std::thread joiner([&] {
    JoinMasterThread();
    joined = true;
  });
  EXPECT_TRUE(WaitFor([&] { return joined.load(); }, 10000));
  joiner.join();
  EXPECT_EQ(bodies.order().size(), 1u);
}

}  // namespace
