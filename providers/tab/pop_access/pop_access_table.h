// The POP access tables: POP-ACCESS (rules with Mode 0) and POP-DENY (any
// other Mode), one line per rule with the columns AddressMask, Status,
// AccessRight, Account; Mode is the choice of table and is not stored.
//
// Texts match when the query's is empty or equal without regard to case,
// Status when the query's is -1 or equal. A find takes the query's
// AddressMask as the client's address and each line's mask as a dotted
// pattern (MatchDottedMask), so "192.168.*.*" lets 192.168.1.20 in.
#pragma once

#include "providers/interfaces/pop_access/pop_access_records.h"

namespace zv::pstd {

int POPAccessAdd(const POPAccessRecord& record);
// The rule stays in the table of the match's Mode; the values' Mode is not used.
int POPAccessEdit(const POPAccessRecord& match, const POPAccessRecord& values);
int POPAccessRemove(const POPAccessRecord& match);
int POPAccessGet(POPAccessRecord& record);
int POPAccessFindFirst(POPAccessRecord& record);
int POPAccessFindNext(POPAccessRecord& record);

}  // namespace zv::pstd
