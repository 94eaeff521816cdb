// The fronts the login front calls, loaded by full path from the
// application directory when it is loaded and freed when it is unloaded:
//   ZVAISO  GetOption, SetOption        the lock-out counters and login times
//           (the common runtime's binding, common/option_provider.h)
//   ZVAISM  SMTPDomainFindFirst/Next    a new machine account's domains
//   ZVAIAM  AddressMapAdd               and its address maps
// ZVAIPO is loaded only while a machine account's mailbox is made. A front
// or export that is missing makes its step do nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "providers/interfaces/address_map/address_map_records.h"
#include "providers/interfaces/smtp/smtp_records.h"

namespace zv::loginfront {

void LoadNeighbours();
void UnloadNeighbours();

// 1 found, 0 none (or no ZVAISM).
int SMTPDomainFindFirst(SMTPDomainRecord& record);
int SMTPDomainFindNext(SMTPDomainRecord& record);
// The address map front's result, 0 without it.
int AddressMapAdd(AddressMapRecord& record);

// The application directory's library of that name ("ZVAIPO.DLL"), or null.
void* LoadFromApplicationDirectory(const char* libraryName);

}  // namespace zv::loginfront
