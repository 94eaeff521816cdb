// The entry conventions of the transfer agent's content filter plug-ins,
// shared by the plug-ins (filters/) and the hosts that load them by name
// (the transfer agent stand-ins of connectors/router, the test host).
#pragma once

extern "C" {

// FilterExecute and ProviderExecute: the calling filter's name, the queued
// item's file name, the connector (queue folder) and a caller-owned result
// text.
typedef int (*FilterPluginCall)(const char* filterName, const char* messageFile, const char* connector,
                                char* result);

// Initialize, Execute and CleanUp of the Bayesian plug-in: request text,
// its length, result buffer, in/out result length.
typedef int (*BayesianPluginCall)(const char* request, int requestLength, char* result, int* resultLength);

}
