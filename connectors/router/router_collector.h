// The router's collector: the queue sweeper over the inbound queues the
// connectors write (SF/Inbound, LS/Inbound, POP/Inbound). It claims an item
// whose Status is "UnDelivered" and whose NextSendTime has come by writing
// "Routing", at most `Maximum Send Threads` at once, and routes each on a
// thread of its own. At start the master hands back items a run that died
// had claimed (Routing becomes UnDelivered again; retries and send time
// stay).
#pragma once

#include <string>

namespace zv::router {

int RouterCollector();
// The start-up reset of one item.
int ResetRoutingStatus(const std::string& directory, const std::string& name);
// One sweep (tests); the entries visited.
uint32_t SweepInboundQueues();

void RequestCollectorStop();
void ClearCollectorStop();
bool WaitForRoutingThreads(int timeoutMs);

}  // namespace zv::router
