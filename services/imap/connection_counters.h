// The IMAP service's connection counters for the monitoring agent: the
// connections being served, those waiting in IDLE and those executing a
// command. Each is raised and lowered by a scope of its own.
#pragma once

#include <atomic>
#include <cstdint>

namespace zv::svc {
struct MonitoringRequest;
}  // namespace zv::svc

namespace zv::imap {

enum class ConnectionCounter { Total, Idle, Executing };

int32_t ConnectionCount(ConnectionCounter counter);

// Holds one count of the counter while it lives.
class CountedConnection {
 public:
  explicit CountedConnection(ConnectionCounter counter);
  ~CountedConnection();
  CountedConnection(const CountedConnection&) = delete;
  CountedConnection& operator=(const CountedConnection&) = delete;

 private:
  ConnectionCounter counter_;
};

// The agent's question: GetTotalConnections, GetTotalIdleConnections or
// GetTotalExecutingConnections (the first found in the method text, in
// that order). 1 with the value filled, else 0.
int GetMonitoringValue(zv::svc::MonitoringRequest* request);

}  // namespace zv::imap
