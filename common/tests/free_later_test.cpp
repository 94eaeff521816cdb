// What is given to FreeLater is freed, on a thread other than the giver's,
// and only once; the giver's object is left empty at once.
#include "common/free_later.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
