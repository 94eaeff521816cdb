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
// set when the front is not loaded or its backend reported an error.
std::string MappedDestination(const std::string& address, bool& failed);

}  // namespace zv::router
