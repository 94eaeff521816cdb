// A queue collector's stop request and the count of its running delivery
// threads, with the waits its loop makes on them: each wait ends early when
// a stop is requested (or a thread ends, for the waits on threads, or a new
// thread has taken its record, for the wait after a start, or new items
// arrived, for the wait between sweeps).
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

  // The thread's ticket: the number of threads started so far, this one
  // included; its hand-over has happened once as many threads handed over.
  uint64_t threadStarted() {
    std::lock_guard<std::mutex> guard(lock_);
    ++running_;
    return ++started_;
  }
  void threadEnded() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      --running_;
    }
    changed_.notify_all();
  }
  // Called by a delivery thread once the record it was given is its own.
  void handedOver() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++handOvers_;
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

  // New items came (a watch saw their command files): the wait for the
  // next sweep ends.
  void itemsArrived() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      arrived_ = true;
    }
    changed_.notify_all();
  }
  // Waits the time given, or until a stop is requested or items arrived
  // (since the last such wait).
  void waitForItems(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait_for(lk, time, [this] { return stop_ || arrived_; });
    arrived_ = false;
  }
  // Items that arrived before a sweep are the sweep's: forgotten as it begins.
  void itemsSwept() {
    std::lock_guard<std::mutex> guard(lock_);
    arrived_ = false;
  }

  // Waits the time given, or until a stop is requested.
  void pause(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait_for(lk, time, [this] { return stop_; });
  }
  // Waits the time given, or until a stop is requested or the thread of
  // the ticket (what threadStarted returned) has taken its record.
  void pauseUntilHandedOver(std::chrono::milliseconds time, uint64_t ticket) {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait_for(lk, time, [this, ticket] { return stop_ || handOvers_ >= ticket; });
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
  uint64_t started_ = 0;
  uint64_t handOvers_ = 0;
  bool arrived_ = false;
};
