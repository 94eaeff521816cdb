// Start and stop of the list connector service ZVLCS.
#pragma once

namespace zv::lsc {

// Settings, the list backend, logs, then the collector on this thread until
// the stop request. 1.
int StartListConnector(int argc, char** argv);
void StopListConnector();

}  // namespace zv::lsc
