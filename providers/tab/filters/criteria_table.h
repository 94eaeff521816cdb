// The criteria tables of a scope, CRITERIA\<CriteriaID>: one per criteria
// set, one line per criterion with the columns Status, RuleID, Values,
// CriteriaType, Description, Frequency. Add, Edit, Remove and finds compare
// all but Frequency; Get compares Status, RuleID, Values and CriteriaType. A
// line without its Frequency column reads it as 1.
#pragma once

#include "providers/interfaces/filters/filter_records.h"

namespace zv::mftd {

int CriteriaAdd(const CriteriaRecord& record);
int CriteriaEdit(const CriteriaRecord& match, const CriteriaRecord& values);
int CriteriaRemove(const CriteriaRecord& match);
int CriteriaGet(CriteriaRecord& record);
int CriteriaFindFirst(CriteriaRecord& record);
int CriteriaFindNext(CriteriaRecord& record);

}  // namespace zv::mftd
