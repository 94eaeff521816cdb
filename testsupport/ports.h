// Loopback ports for the tests. Test programs run side by side (ctest -j),
// so a port handed out here is reserved for the whole life of the process
// that asked for it: a byte lock on a shared reservation file, per port,
// which the kernel drops when the process ends. The ports come from just
// below the kernel's ephemeral range, so no client socket and no bind to
// port 0 anywhere on the machine can take one in the meantime.
#pragma once

namespace testsupport {

// A loopback port nobody listens on, that no other test process is handed
// while this one lives, and that this process is not handed twice.
int FreePort();
// True when a connection to the port is accepted now.
bool PortAccepts(int port, const char* address = "127.0.0.1");

}  // namespace testsupport
