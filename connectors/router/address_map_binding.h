// The address map front ZVAIAM, loaded from the application directory by
// name and asked by export name, as the router and the delivery command use
// it to find where an Internet address is delivered; and the SMTP front
// ZVAISM, asked which domains are this machine's.
#pragma once

#include <string>

namespace zv::router {

// Loads ZVAIAM once; false when it cannot be loaded (why: AddressMapLoadFailure()).
bool LoadAddressMap();
std::string AddressMapLoadFailure();
void FreeAddressMap();
bool AddressMapLoaded();

// The destination mapped to "[SMTP:<address>]" ("" when none); failed is
// set when the front is not loaded or the map could not be asked (a table
// that cannot be read, a front without its backend): then why is
// LastLookupFailure() of this thread.
std::string MappedDestination(const std::string& address, bool& failed);
std::string LastLookupFailure();

// The Internet address mapped to a destination of this machine
// ("[SF:po/mbx]"), "" when none or the map cannot be asked.
std::string MappedSource(const std::string& destination);

// True when the SMTP front holds the domain, enabled. failed (why:
// LastLookupFailure()) when ZVAISM cannot be loaded (it is loaded at the
// first call) or its table cannot be read.
bool KnownDomain(const std::string& domain, bool& failed);

}  // namespace zv::router
