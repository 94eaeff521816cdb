// The address map front ZVAIAM, loaded from the application directory by
// name and asked by export name, as the router and the delivery command use
// it to find where an Internet address is delivered.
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

}  // namespace zv::router
