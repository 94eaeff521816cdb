// Start and stop of the postoffice connector service ZVPOCS.
#pragma once

#include <string>

namespace zv::poc {

// The start routine: settings, providers, logs, then the collector on this
// thread until the stop request. 1; 0 (the service does not run, with an
// error event) when a provider it needs could not be loaded.
int StartConnectorService(int argc, char** argv);
void StopConnectorService();
// Reads the settings and loads the providers. 1; 0 when a provider or its
// backend could not be loaded, with why in failure.
int LoadConnectorConfiguration(std::string* failure = nullptr);

}  // namespace zv::poc
