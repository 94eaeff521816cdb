// The filter-action table of a scope, FILTER-ACTION: one line per entry with
// the columns ActionEntryID, Status, Key1, Key2, Text1, Text2. Add, Edit,
// Remove and finds compare all six; Get leaves Text2 out. ActionAdd gives
// every new entry a fresh id (32 hexadecimal digits and ".MAI"), which the
// caller's record receives.
#pragma once

#include "providers/interfaces/filters/filter_records.h"

namespace zv::mftd {

int ActionAdd(ActionRecord& record);
int ActionEdit(const ActionRecord& match, const ActionRecord& values);
int ActionRemove(const ActionRecord& match);
int ActionGet(ActionRecord& record);
int ActionFindFirst(ActionRecord& record);
int ActionFindNext(ActionRecord& record);

}  // namespace zv::mftd
