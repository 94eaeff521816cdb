// Host name look-ups. The resolver configuration is read through here so that
// one setting decides where queries go: ZELVANE_RESOLV_CONF names a file in
// resolv.conf form whose "nameserver" lines (IPv4, optionally ADDRESS:PORT)
// are the only servers asked; a missing or empty file names none, so nothing
// is asked (tests rely on that, or point it at loopback servers). Without it
// the system's resolver answers (hosts file, then its configured servers).
#pragma once

#include <netinet/in.h>

#include <string>
#include <string_view>
#include <vector>

namespace zv::net {

// $ZELVANE_RESOLV_CONF, or empty when the system's configuration is used.
std::string resolverConfigOverride();

// "a.b.c.d" or "a.b.c.d:port" (a test's own server off the standard port) as
// a name server's socket address; false for anything else.
bool parseNameServer(std::string_view text, sockaddr_in* server);

// The machine's IPv4 name servers: those of $ZELVANE_RESOLV_CONF when it is
// set (none when that file is missing), else those of /etc/resolv.conf.
std::vector<sockaddr_in> machineNameServers();

// The IPv4 address of a host name or dotted address. A dotted address is
// answered without a query; under the override so are "localhost" and this
// machine's own name (loopback), as a hosts file would. False when the name has no
// address (or, under the override, no name server is configured).
bool lookUpIPv4(std::string_view hostName, in_addr* address);

// This machine's name as the system gives it (gethostname); "localhost"
// when it has none.
std::string thisMachineName();

}  // namespace zv::net
