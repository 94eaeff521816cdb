// A wait that is counted in whole seconds but polled in short steps. Many
// processes contend for one table and a block is usually held for well under
// a millisecond, so sleeping a full second between tries would make every
// contended write cost seconds; the total wait still matches the time-out.
#pragma once

#include <chrono>
#include <cstdint>

namespace zv::tab {

class PollWait {
 public:
  // Gives up once `seconds` have passed since construction.
  explicit PollWait(uint64_t seconds);

  bool expired() const;
  // Sleeps one short step (a few milliseconds, growing, with jitter so that
  // contending processes do not retry in lockstep).
  void step();

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::microseconds nextStep_{500};
};

}  // namespace zv::tab
