// ADDRESS-MAP.TAB: one line per map with the columns SourceAddress,
// DestinationAddress, Scope, Account, Status. A query field takes part when
// it is not empty (texts without regard to case); Status takes part only
// when the query's Status is 2, and then only lines of status 2 match.
//
//               SourceAddress  DestinationAddress  Account, Scope  Status
//   Get         equal          pattern             equal           rule above
//   FindNext    equal          equal               equal           rule above
//   Edit        equal          equal               equal           rule above
//   Remove      pattern        pattern             equal           not used
//
// A pattern is the query's text matched against the line's with
// WildcardMatch ("*" any run of characters). Add appends without a duplicate
// test. Reads go through the attached cache where address_map_cache.h says.
#pragma once

#include "providers/interfaces/address_map/address_map_records.h"

namespace zv::amtd {

int AddressMapAdd(const AddressMapRecord& record);
int AddressMapRemove(const AddressMapRecord& match);
int AddressMapEdit(const AddressMapRecord& match, const AddressMapRecord& values);
int AddressMapGet(AddressMapRecord& record);
int AddressMapFindFirst(AddressMapRecord& record);
int AddressMapFindNext(AddressMapRecord& record);

}  // namespace zv::amtd
