// The running state of a service's start routine: it returns only once the
// stop routine has said the service stopped (the start routine is the
// service's main thread under the service shell).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zv::runtime {

class ServiceRunState {
 public:
  // stopped: a state that counts as stopped until its first start.
  explicit ServiceRunState(bool stopped = false) : stopped_(stopped) {}

  // A new start: not stopped.
  void starting() {
    std::lock_guard<std::mutex> guard(lock_);
    stopped_ = false;
  }
  void stopped() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  void waitUntilStopped() {
    std::unique_lock<std::mutex> lk(lock_);
    changed_.wait(lk, [this] { return stopped_; });
  }
  // False when it was still running after the time given.
  bool waitUntilStopped(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lk(lock_);
    return changed_.wait_for(lk, limit, [this] { return stopped_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool stopped_;
};

}  // namespace zv::runtime
