// List members: one table per list (POSTOFFICES\<AccountName>\LISTS\<ListName>)
// holding one address per line. ListMemberType and Status are not stored:
// Add ignores them and the readers leave them as the caller set them.
// A line matches when the query's Address is empty or equals the line's,
// without regard to case (Get and FindNext match as told below).
#pragma once

#include "providers/interfaces/lists/list_records.h"

namespace zv::lstd {

// Creates the table when missing (its LISTS folder must exist); 0 for an
// address that is there already.
int ListMemberAdd(const ListMemberRecord& record);
// Every matching line gets the new Address; 1 when a line matched.
int ListMemberEdit(const ListMemberRecord& match, const ListMemberRecord& values);
// 1 when a line was dropped.
int ListMemberRemove(const ListMemberRecord& match);
// 1 when a line equals the query's Address (an empty one only an empty
// address); the record is not changed.
int ListMemberGet(const ListMemberRecord& record);
// The next line after the thread's cursor that the query's Address matches as
// a wildcard pattern (any line for an empty Address), copied into Address.
int ListMemberFindFirst(ListMemberRecord& record);
int ListMemberFindNext(ListMemberRecord& record);

}  // namespace zv::lstd
