// zelvane-admin serve [--port N] [--bind ADDRESS] [--tls]: the web console.
// Listens on 127.0.0.1 port 8090 by default (0 = any free port), on another
// address only with TLS over the certificate the services use ("Default SSL
// Certificate" of the machine store; --tls asks for it on loopback too),
// prints the one address to open
// (scheme://address:port/?token=TOKEN), keeps the token in
// $ZELVANE_HOME/run/console-token (0600) and serves until SIGINT or SIGTERM.
// Each browser session gets its own console host.
#pragma once

namespace zv::admin {

int serveConsole(int argc, char** argv);

}  // namespace zv::admin
