// The IMAP service's start and stop routines, run by the service shell: the
// framework's protocol service life cycle over the IMAP steps (settings and
// providers, logs, agents, ports).
#pragma once

namespace zv::imap {

// Blocks until the service is stopped; returns 1 (0 when no port opened).
int StartIMAPService(int argc, char** argv);
void StopIMAPService();

}  // namespace zv::imap
