// The start and stop routines of the protocol services.
#include "services/framework/protocol_service.h"

#include "services/framework/service_listener.h"
#include "services/runtime/service_shell.h"
#include "services/framework/session_registry.h"

namespace zv::svc {

using namespace zv::runtime;


int ProtocolService::start() {
  SetServiceState(SERVICE_START_PENDING);
  {
    std::lock_guard<std::mutex> guard(stopLock_);
    running_ = true;
    providersLoaded_ = true;
    // A service started again in the same process waits for its new stop.
    runState_.starting();
  }
  steps_.Listener().reset();
  if (steps_.LoadProviders) steps_.LoadProviders();
  if (steps_.OpenLogs) steps_.OpenLogs();
  if (steps_.ProvidersReady && !steps_.ProvidersReady()) {
    // Serving without them would refuse every client: the service does not run.
    stop();
    runState_.waitUntilStopped();
    return 0;
  }
  if (steps_.Running) steps_.Running();
  if (steps_.Listen) steps_.Listen();
  // A service without a single port would run on, serving nobody.
  const bool listening = steps_.Listener().listeningCount() > 0;
  if (!listening) {
    if (steps_.WriteDebugLogAlways) steps_.WriteDebugLogAlways("No port could be opened. The service stops.\n");
    stop();
  }
  runState_.waitUntilStopped();
  return listening ? 1 : 0;
}

void ProtocolService::stop() {
  std::lock_guard<std::mutex> guard(stopLock_);
  if (!running_) return;
  running_ = false;
  SetServiceState(SERVICE_STOP_PENDING);
  steps_.Listener().stop();
  if (steps_.StopAgents) steps_.StopAgents();
  // Every session sees its connection gone at its next receive.
  steps_.Sessions().shutdownAll();
  if (steps_.Sessions().waitUntilEmpty(steps_.StopWaitMs) && providersLoaded_) {
    providersLoaded_ = false;
    if (steps_.UnloadProviders) steps_.UnloadProviders();
  }
  if (steps_.CloseLogs) steps_.CloseLogs();
  runState_.stopped();
  SetServiceState(SERVICE_STOPPED);
  if (steps_.Stopped) steps_.Stopped();
}

}  // namespace zv::svc
