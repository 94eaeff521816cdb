// The IMAP service's start and stop routines, run by the service shell:
// start reads the settings, loads the providers, opens the logs, reports the
// service running, starts the listener and then waits until stopped; stop
// ends the listener and the sessions and frees the providers.
#pragma once

// Blocks until the service is stopped; returns 1.
int StartIMAPService(int argc, char** argv);
void StopIMAPService();
