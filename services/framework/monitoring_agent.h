// The monitoring agent: a small TCP service on the service's "Monitoring
// Port" that greets, collects a request up to "</DATA>", takes the texts
// between <ACTION>, <METHOD> and <PARAMS> and answers
// "<RESULT><VALUE>...</VALUE><STATUS>1</STATUS></RESULT>" with the value the
// service supplies (GetMonitoringValue), or "Not Available" with status 0.
//
// It binds to the addresses it is given; services take them from their
// "Monitoring Bindings" setting, which defaults to the loopback address, so
// the counters are not offered to the network unless a setting says so.
#pragma once

#include <string>

namespace zv::svc {

struct MonitoringRequest {
  char Action[128];
  char Method[512];
  char Params[1024];
  char Value[4096];  // the answer's text
};

// 1 with Value filled, 0 when the method is not known.
using MonitoringValueFunction = int (*)(MonitoringRequest* request);
void SetMonitoringValueFunction(MonitoringValueFunction function);

// The addresses a service's agent binds to: the text "Monitoring Bindings"
// of the service's key (";"-separated addresses, or "(All)"), the loopback
// address when it is missing or empty.
std::string MonitoringAgentBindings(const char* serviceKey);

// Binds the port on "(All)" or each ";"-separated address and starts the
// accept threads; returns at once.
void MonitoringAgent_Start(const char* addressList, int port);
// Sets the agent's stop flag, shuts its listening and session sockets down
// and returns once its threads have ended (none writes to the log after).
void MonitoringAgent_Stop();

// The reply to a collected request text holding "</DATA>".
std::string MonitoringReply(const std::string& collected);
// How long a monitoring session may stay silent (30000 ms; tests shorten it).
void SetMonitoringReceiveTimeout(int milliseconds);

}  // namespace zv::svc
