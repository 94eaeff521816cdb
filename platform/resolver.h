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

namespace zv::net {

// $ZELVANE_RESOLV_CONF, or empty when the system's configuration is used.
std::string resolverConfigOverride();

// The IPv4 address of a host name or dotted address. A dotted address is
// answered without a query; under the override so are "localhost" and this
// machine's own name (loopback), as a hosts file would. False when the name has no
// address (or, under the override, no name server is configured).
bool lookUpIPv4(std::string_view hostName, in_addr* address);

}  // namespace zv::net
