// The POP3 service's start and stop routines, run by the service shell, and
// its answer to the monitoring agent. Start reads the settings, loads the
// providers, opens the logs, starts the monitoring agent and the listener
// and waits until stopped; stop ends the listener and the sessions, frees
// the providers and closes the logs.
#pragma once

struct MonitoringRequest;

// Blocks until the service is stopped; returns 1.
int StartPOP3Service(int argc, char** argv);
void StopPOP3Service();

// "GetActiveConnections": the number of running sessions.
int GetMonitoringValue(MonitoringRequest* request);
