// Connection counters of the IMAP service.
#include "services/imap/connection_counters.h"

#include <cstdio>
#include <cstring>

#include "services/framework/monitoring_agent.h"

using namespace zv::svc;

namespace zv::imap {

namespace {

std::atomic<int32_t> counters[3];

std::atomic<int32_t>& counterOf(ConnectionCounter counter) { return counters[static_cast<int>(counter)]; }

}  // namespace

int32_t ConnectionCount(ConnectionCounter counter) { return counterOf(counter).load(); }

CountedConnection::CountedConnection(ConnectionCounter counter) : counter_(counter) { ++counterOf(counter_); }

CountedConnection::~CountedConnection() { --counterOf(counter_); }

int GetMonitoringValue(MonitoringRequest* request) {
  if (!request) return 0;
  struct Method {
    const char* name;
    ConnectionCounter counter;
  };
  // "GetTotalConnections" is looked for first, as the agent's callers expect.
  static const Method kMethods[] = {{"GetTotalConnections", ConnectionCounter::Total},
                                    {"GetTotalIdleConnections", ConnectionCounter::Idle},
                                    {"GetTotalExecutingConnections", ConnectionCounter::Executing}};
  for (const Method& method : kMethods) {
    if (!std::strstr(request->Method, method.name)) continue;
    std::snprintf(request->Value, sizeof request->Value, "%d", static_cast<int>(ConnectionCount(method.counter)));
    return 1;
  }
  return 0;
}

}  // namespace zv::imap
