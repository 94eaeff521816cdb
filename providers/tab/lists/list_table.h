// Lists: one LIST table per postoffice (POSTOFFICES\<AccountName>\LIST).
// A line matches a query when the query's ListName is empty or equals the
// line's, without regard to case; no other field takes part.
#pragma once

#include "providers/interfaces/lists/list_records.h"

namespace zv::lstd {

// Creates the postoffice's LISTS folder first; 0 for a name that exists.
int ListAdd(const ListRecord& record);
// Every matching line gets `values`, whose keep markers (-1, "(Nil)") are
// first replaced, in the caller's record itself, by the first matching
// line's values. 1 once the table was rewritten, whether or not a line matched.
int ListEdit(const ListRecord& match, ListRecord& values);
// Drops the matching lines (an empty ListName drops them all); 1 once the
// table was rewritten.
int ListRemove(const ListRecord& match);
int ListGet(ListRecord& record);
// FindNext returns the line after the thread's cursor, whatever the record's
// other fields hold: the pair enumerates the postoffice's lists.
int ListFindFirst(ListRecord& record);
int ListFindNext(ListRecord& record);

}  // namespace zv::lstd
