// A queue collector's stop request and the count of its running delivery
// threads, with the waits its loop makes on them: each wait ends early when
// a stop is requested (or a thread ends, for the waits on threads).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CollectorControl {
 public:
  void requestStop() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    changed_.notify_all();
  }
  void clearStop() {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = false;
  }
  bool stopRequested() {
    std::lock_guard<std::mutex> guard(lock_);
    return stop_;
  }

  void threadStarted() {
    std::lock_guard<std::mutex> guard(lock_);
    ++running_;
  }
  void threadEnded() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      --running_;
    }
    changed_.notify_all();
  }
  int runningThreads() {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
  }
  // True when no delivery thread runs any more within the time given.
  bool waitForThreads(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(lock_);
    return changed_.wait_for(lk, limit, [this] { return running_ <= 0; });
  }

  // Waits the time given, or until a stop is requested.
  void pause(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait_for(lk, time, [this] { return stop_; });
  }
  // Waits the time given, or until a stop is requested or fewer than limit
  // delivery threads run.
  void waitForRoom(std::chrono::milliseconds time, uint32_t limit) {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait_for(lk, time, [this, limit] { return stop_ || static_cast<uint32_t>(running_) < limit; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool stop_ = false;
  int running_ = 0;
};
