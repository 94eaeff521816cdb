// Brakes on clients that have not logged in. A connection holds a ticket
// from its accept until it logs in: one address may hold only so many, and
// a ticket whose time runs out shuts its connection down. A failed login is
// answered only after a short wait that grows with the failures of the
// client's address and of the login name, up to a bound.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zv::svc {

struct PreLoginLimits {
  uint32_t perAddress = 20;      // unauthenticated connections of one address; 0: no bound
  uint32_t deadlineSeconds = 60;  // from accept to login; 0: none
};

class PreLoginTicket {
 public:
  PreLoginTicket(std::string address, int socket, uint32_t deadlineSeconds);
  ~PreLoginTicket();
  PreLoginTicket(const PreLoginTicket&) = delete;
  PreLoginTicket& operator=(const PreLoginTicket&) = delete;
  // The session logged in: no deadline, and the address's place is free.
  void loggedIn();

 private:
  friend struct PreLoginWatch;
  friend std::shared_ptr<PreLoginTicket> AdmitBeforeLogin(const std::string& address, int socket,
                                                          const struct PreLoginLimits& limits);
  std::string address_;
  int watched_ = -1;  // a duplicate of the session's socket, so its number can never name another
  int64_t deadlineMs_ = 0;
  bool counted_ = false;
};

// The service's bounds from its key: "Maximum Unauthenticated Connections
// Per Address" (default 20) and "Login Time Limit" (seconds, default 60).
PreLoginLimits ReadPreLoginLimits(const char* serviceKey);

// A ticket for a client just accepted; null when its address holds
// limits.perAddress unauthenticated connections already.
std::shared_ptr<PreLoginTicket> AdmitBeforeLogin(const std::string& address, int socket, const PreLoginLimits& limits);
// Unauthenticated connections the address holds now.
uint32_t UnauthenticatedConnections(const std::string& address);

struct FailedLoginDelays {
  uint32_t firstMs = 250;   // the wait after a first failure; each further one doubles it
  uint32_t maximumMs = 4000;  // the longest wait
};

// From the service's key: "Failed Login Delay" and "Maximum Failed Login
// Delay" (milliseconds, defaults 250 and 4000).
FailedLoginDelays ReadFailedLoginDelays(const char* serviceKey);

// Counts a failed login of the address and the name and returns the wait
// before its answer; WaitAfterFailedLogin also waits it.
uint32_t FailedLoginDelay(const std::string& address, const std::string& name, const FailedLoginDelays& delays);
void WaitAfterFailedLogin(const std::string& address, const std::string& name, const FailedLoginDelays& delays);
// A login succeeded: the name's failures are forgotten (the address's fade
// with time, so that one good account does not lift the brake on others).
void ForgetFailedLogins(const std::string& name);

}  // namespace zv::svc
