// The life cycle every protocol service shares. A service describes itself
// (its listener, its live sessions and the steps of its own) and the one
// start routine runs them in one order: a new start is marked, the settings
// are read and the providers loaded, the logs opened, the service reported
// running with its agents started, the ports bound; then it waits until
// stopped. The one stop routine ends the listener, the agents and every
// session, waits for the sessions, unloads the providers (only when no
// session runs any more, as one might still call them), closes the logs and
// lets the start routine return.
#pragma once

#include <atomic>
#include <mutex>

#include "services/runtime/service_run_state.h"

namespace zv::svc {

class ServiceListener;
class SessionRegistry;

struct ProtocolServiceSteps {
  ServiceListener& (*Listener)() = nullptr;
  SessionRegistry& (*Sessions)() = nullptr;
  // Start, in this order; any may be null.
  void (*LoadProviders)() = nullptr;  // reads the settings and loads the providers
  void (*OpenLogs)() = nullptr;
  // After the logs are open: false when a provider the service needs was
  // not loaded (the step reports why); the service then stops at once and
  // is never reported running.
  bool (*ProvidersReady)() = nullptr;
  void (*Running)() = nullptr;  // reports the service running, starts its agents
  void (*Listen)() = nullptr;   // binds the ports of the service's plan
  // Stop, in this order after the listener has stopped accepting.
  void (*StopAgents)() = nullptr;
  void (*UnloadProviders)() = nullptr;
  void (*CloseLogs)() = nullptr;
  void (*Stopped)() = nullptr;  // after the service reported itself stopped
  int StopWaitMs = 2000;        // how long the stop waits for the sessions
  // The service's debug log line written even with debug logging off.
  void (*WriteDebugLogAlways)(const char* text) = nullptr;
};

class ProtocolService {
 public:
  explicit ProtocolService(const ProtocolServiceSteps& steps) : steps_(steps) {}
  ProtocolService(const ProtocolService&) = delete;
  ProtocolService& operator=(const ProtocolService&) = delete;

  // Blocks until stopped; 1, or 0 when no port could be opened.
  int start();
  void stop();

 private:
  ProtocolServiceSteps steps_;
  zv::runtime::ServiceRunState runState_;
  std::mutex stopLock_;
  bool running_ = false;  // under stopLock_: a stop has something to end
  bool providersLoaded_ = false;
};

}  // namespace zv::svc
