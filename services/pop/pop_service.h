// The POP3 service's start and stop routines, run by the service shell (the
// framework's protocol service life cycle over the POP3 steps), and its
// answer to the monitoring agent.
#pragma once

namespace zv::svc {
struct MonitoringRequest;
}  // namespace zv::svc

namespace zv::pop {

// Blocks until the service is stopped; returns 1 (0 when no port opened).
int StartPOP3Service(int argc, char** argv);
void StopPOP3Service();

// "GetActiveConnections": the number of running sessions.
int GetMonitoringValue(zv::svc::MonitoringRequest* request);

}  // namespace zv::pop
