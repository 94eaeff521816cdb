// The filter list of a scope, FILTER: one line per filter in the order the
// filters are applied, with the columns FilterEntryID, Status, CriteriaID,
// ActionID, Description, Note. Add, Edit, Remove and finds compare all six;
// Get leaves Note out. Order, Logic, ScoreMode and Score are not stored.
//
// FilterEdit with a new Order above 0 moves the filter to that line;
// FilterRemove also deletes the removed filter's criteria table and the
// actions table named by the query's FilterEntryID.
#pragma once

#include "providers/interfaces/filters/filter_records.h"

namespace zv::mftd {

int FilterAdd(const FilterRecord& record);
int FilterEdit(const FilterRecord& match, const FilterRecord& values);
int FilterRemove(const FilterRecord& match);
int FilterGet(FilterRecord& record);
int FilterFindFirst(FilterRecord& record);
int FilterFindNext(FilterRecord& record);

}  // namespace zv::mftd
