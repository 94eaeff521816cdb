// Counting refused AUTHs per address.
#include "tools/radms/radms_auth_brake.h"

namespace zv::radms {
namespace {

// A flood from many addresses must not grow the table without end.
constexpr size_t kMaxRecords = 4096;

}  // namespace

AuthBrake::AuthBrake(int limit, std::chrono::seconds brakeFor, Now now)
    : limit_(limit < 1 ? 1 : limit), brakeFor_(brakeFor), now_(std::move(now)) {}

bool AuthBrake::braked(const std::string& address) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = records_.find(address);
  return it != records_.end() && now_() < it->second.brakedUntil;
}

void AuthBrake::refused(const std::string& address) {
  std::lock_guard<std::mutex> guard(lock_);
  Clock::time_point now = now_();
  if (records_.size() >= kMaxRecords) forgetStale(now);
  Record& record = records_[address];
  if (now < record.brakedUntil) return;
  if (record.refusals > 0 && now - record.lastRefusal >= brakeFor_) record.refusals = 0;
  record.lastRefusal = now;
  if (++record.refusals >= limit_) {
    record.refusals = 0;
    record.brakedUntil = now + brakeFor_;
  }
}

void AuthBrake::accepted(const std::string& address) {
  std::lock_guard<std::mutex> guard(lock_);
  records_.erase(address);
}

void AuthBrake::forgetStale(Clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    bool stale = now >= it->second.brakedUntil && now - it->second.lastRefusal >= brakeFor_;
    it = stale ? records_.erase(it) : std::next(it);
  }
  // Still full: keep only the addresses that are braked now.
  if (records_.size() < kMaxRecords) return;
  for (auto it = records_.begin(); it != records_.end();)
    it = now < it->second.brakedUntil ? std::next(it) : records_.erase(it);
}

}  // namespace zv::radms
