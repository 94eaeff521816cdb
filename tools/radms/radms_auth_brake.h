// The brake on AUTH guessing: refused AUTH requests are counted per client
// address, across connections; after `limit` of them in a row the address
// gets every AUTH refused, right credentials too, until `brakeFor` has
// passed. A good AUTH clears the count; so does a quiet spell of `brakeFor`
// after the last refusal. The clock is a seam so tests need not wait.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace zv::radms {

class AuthBrake {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  AuthBrake(int limit, std::chrono::seconds brakeFor, Now now = Clock::now);

  // True while AUTH from address is refused without looking at it.
  bool braked(const std::string& address);
  void refused(const std::string& address);
  void accepted(const std::string& address);

 private:
  struct Record {
    int refusals = 0;
    Clock::time_point lastRefusal;
    Clock::time_point brakedUntil;
  };
  void forgetStale(Clock::time_point now);

  const int limit_;
  const std::chrono::seconds brakeFor_;
  const Now now_;
  std::mutex lock_;
  std::map<std::string, Record> records_;
};

}  // namespace zv::radms
