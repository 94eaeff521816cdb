// Short-step polling for the engine's second-counted waits.
#include "providers/tab/engine/poll_wait.h"

#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>

namespace zv::tab {

namespace {

// Caps the doubling step, which runs 500, 1000, 2000 and so on up to 16000 microseconds.
constexpr std::chrono::microseconds kLongestStep{16000};

// Each thread has its own generator, which needs no lock, seeded from process and thread ids so
// that contenders draw different sleeps.
std::minstd_rand& jitterSource() {
  thread_local std::minstd_rand source(
      static_cast<unsigned>(::getpid()) * 2654435761u ^
      static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
  return source;
}

}  // namespace

PollWait::PollWait(uint64_t seconds)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int64_t>(
                                                       std::min<uint64_t>(seconds, 1ull << 40)))) {}

bool PollWait::expired() const { return std::chrono::steady_clock::now() >= deadline_; }

void PollWait::step() {
  auto now = std::chrono::steady_clock::now();
  if (now >= deadline_) return;
  // Draws between half the step and the whole: 250 to 500 microseconds the first time.
  std::uniform_int_distribution<int64_t> jitter(nextStep_.count() / 2, nextStep_.count());
  std::chrono::microseconds sleepFor(jitter(jitterSource()));
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - now);
  // The last sleep is cut to the time left, so a long step does not carry the wait past its
  // deadline.
  std::this_thread::sleep_for(std::min(sleepFor, left));
  nextStep_ = std::min(nextStep_ * 2, kLongestStep);
}

}  // namespace zv::tab
