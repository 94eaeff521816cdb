// Start and stop of the postoffice connector service ZVPOCS.
#pragma once

namespace zv::postoffice {

// The start routine: settings, providers, logs, then the collector on this
// thread until the stop request. 1.
int StartConnectorService(int argc, char** argv);
void StopConnectorService();
// Reads the settings and loads the providers. 1.
int LoadConnectorConfiguration();

}  // namespace zv::postoffice
