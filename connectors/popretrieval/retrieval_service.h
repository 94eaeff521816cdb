// The POP retrieval service's start and stop routines, run by the service
// shell. Start loads the configuration and the two backends, opens the logs
// and runs the polling master thread until stopped; stop ends the master
// thread, then frees the backends and closes the logs. Retrieval threads
// are not waited for.
#pragma once

#include <string>

namespace zv::popc {

// Blocks until the service is stopped; returns 1. 0 at once (the service
// does not run, with an error event) when a backend could not be loaded.
int StartRetrievalService(int argc, char** argv);
void StopRetrievalService();

// Reads the mail root, the application directory, loads both backends
// (console lines say which) and reads the start settings. 1 when both
// backends are loaded; 0 otherwise, with why in failure.
int LoadRetrievalConfiguration(std::string* failure = nullptr);
// Frees the backends that are loaded.
void ReleaseRetrievalBackends();

}  // namespace zv::popc
