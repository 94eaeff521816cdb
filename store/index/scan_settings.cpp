// The scan settings and the throttle's pause.
#include "store/index/scan_settings.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace zv::store {
namespace {

// Keeps one process-wide ScanSettings that callers read and replace as whole copies under
// settingsLock, and sends the throttle's pauses to a replaceable function or a plain sleep.
std::mutex settingsLock;
ScanSettings current;
std::atomic<ScanPauseFunction> pauseFunction{nullptr};

}  // namespace

ScanSettings GetScanSettings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  return current;
}

void SetScanSettings(const ScanSettings& settings) {
  std::lock_guard<std::mutex> guard(settingsLock);
  current = settings;
}

void SetScanPauseFunction(ScanPauseFunction pause) { pauseFunction.store(pause); }

void ScanPause(int milliseconds) {
  // The pointer is loaded once, so a concurrent change to null cannot slip in between the test and
  // the call.
  if (ScanPauseFunction pause = pauseFunction.load()) {
    pause(milliseconds);
    return;
  }
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace zv::store
