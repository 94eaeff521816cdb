// Directory provisioning: keeping the directory of addresses (ZVAIDP's
// directory entries) in step with the address maps that point to local
// mailboxes. A map is provisioned when its DestinationAddress holds "[SF:"
// (in any case); its mailbox is the text between the destination's first
// "/" and the next "]", and its directory entry is the one of the map's
// Account (the postoffice) with the id "[<mailbox>]".
//
// ZVAIDP.DLL is loaded by its bare name on first use and kept for the life
// of the process; without it provisioning does nothing.
#pragma once

#include <optional>
#include <string>

#include "providers/interfaces/address_map/address_map_records.h"

namespace zv::addressmap {

// The mailbox a map provisions, or nothing for a map that provisions none
// (not to a local mailbox, an empty mailbox, or a name that cannot be one).
std::optional<std::string> ProvisionedMailbox(const AddressMapRecord& map);

// After a map was added: creates the mailbox's entry (POSTOFFICE, DIRECTORYID,
// EMAIL = the map's SourceAddress, MAILBOX and DISPLAYNAME = the mailbox)
// unless it exists already. A mailbox with several maps gets one entry.
void ProvisionAddedMap(const AddressMapRecord& map);

// After a map was removed: deletes the mailbox's entry, unless another map to
// the same destination remains in the table (asked with addressMapGet, the
// backend's AddressMapGet; nullptr: not asked).
using AddressMapGetFunction = int (*)(AddressMapRecord*);
void ProvisionRemovedMap(const AddressMapRecord& map, AddressMapGetFunction addressMapGet);

}  // namespace zv::addressmap
