// ZVAIDP's front object and the record operations of the directory table,
// local or remote as every front decides (the entry functions build on these
// rather than on the backend, so they follow the selected host too).
#pragma once

#include "providers/interfaces/directory/directory_records.h"
#include "providers/interfaces/front_frame.h"

namespace zv::directory {

const zv::front::Front& DirectoryFront();

int TableAdd(DirectoryRecord& record);
int TableRemove(DirectoryRecord& match);
int TableEdit(DirectoryRecord& match, DirectoryRecord& values);
int TableGet(DirectoryRecord& record);
int TableFindFirst(DirectoryRecord& record);
int TableFindNext(DirectoryRecord& record);

}  // namespace zv::directory
