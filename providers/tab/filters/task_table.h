// The actions tables of a scope, ACTIONS\<ActionID>: one per action list
// (the tools name it after the filter's FilterEntryID), one line per task
// with the columns Status, TaskID, Values, TaskType, Description. Add, Edit,
// Remove and finds compare all five; Get leaves Description out.
#pragma once

#include "providers/interfaces/filters/filter_records.h"

namespace zv::mftd {

int TaskAdd(const TaskRecord& record);
int TaskEdit(const TaskRecord& match, const TaskRecord& values);
int TaskRemove(const TaskRecord& match);
int TaskGet(TaskRecord& record);
int TaskFindFirst(TaskRecord& record);
int TaskFindNext(TaskRecord& record);

}  // namespace zv::mftd
