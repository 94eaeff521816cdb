// What is given to FreeLater is freed, on a thread other than the giver's,
// and only once; the giver's object is left empty at once.
#include "common/free_later.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/freed_memory.h"

namespace {

struct Counted {
  std::atomic<int>* frees;
  std::thread::id* freedOn;
  bool owner = true;
  Counted(std::atomic<int>* f, std::thread::id* on) : frees(f), freedOn(on) {}
  Counted(Counted&& other) noexcept : frees(other.frees), freedOn(other.freedOn) { other.owner = false; }
  ~Counted() {
    if (!owner) return;
    *freedOn = std::this_thread::get_id();
    ++*frees;
  }
};

TEST(FreeLater, FreesOnceOnAThreadOfItsOwn) {
  std::atomic<int> frees{0};
  std::thread::id freedOn;
  zv::FreeLater(Counted(&frees, &freedOn));
  zv::WaitForFreesBefore();
  EXPECT_EQ(frees.load(), 1);
  EXPECT_NE(freedOn, std::this_thread::get_id());

  std::vector<int> big(100000, 7);
  zv::FreeLater(std::move(big));
  EXPECT_TRUE(big.empty());  // NOLINT(bugprone-use-after-move)
  zv::WaitForFreesBefore();
}

// Its destructor waits until the test lets it finish.
struct Slow {
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool freeing = false;
    bool finish = false;
  };
  Gate* gate;
  explicit Slow(Gate* g) : gate(g) {}
  Slow(Slow&& other) noexcept : gate(other.gate) { other.gate = nullptr; }
  ~Slow() {
    if (!gate) return;
    std::unique_lock<std::mutex> guard(gate->lock);
    gate->freeing = true;
    gate->changed.notify_all();
    gate->changed.wait(guard, [this] { return gate->finish; });
  }
};

TEST(FreeLater, GivesMemoryBackAgainWhenTheProcessDidWhileItWasFreeing) {
  Slow::Gate gate;
  zv::FreeLater(Slow(&gate));
  {
    std::unique_lock<std::mutex> guard(gate.lock);
    gate.changed.wait(guard, [&] { return gate.freeing; });
  }
  const uint64_t before = zv::memory::FreedMemoryReturns();
  zv::memory::ReturnFreedMemory();  // the process went idle meanwhile
  {
    std::lock_guard<std::mutex> guard(gate.lock);
    gate.finish = true;
  }
  gate.changed.notify_all();
  zv::WaitForFreesBefore();
  EXPECT_EQ(zv::memory::FreedMemoryReturns(), before + 2);

  // Frees with no giving back meanwhile give nothing back themselves.
  zv::FreeLater(std::vector<int>(100000, 7));
  zv::WaitForFreesBefore();
  EXPECT_EQ(zv::memory::FreedMemoryReturns(), before + 2);
}

}  // namespace
