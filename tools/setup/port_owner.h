// Whether a port is really served by a given program: a listening IPv4 TCP
// socket on the address and port (from /proc/net/tcp) that a process
// running that program holds, and a connection to it is accepted. A port
// that some other program holds does not count.
#pragma once

#include <cstdint>
#include <string>

namespace zv::setup {

// address "0.0.0.0" means a socket bound to every address.
bool portServedBy(const std::string& program, const std::string& address, uint32_t port);

}  // namespace zv::setup
