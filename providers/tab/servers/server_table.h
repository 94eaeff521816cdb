// The SERVER table: one line per mail server the console manages, with the
// columns DisplayName, Status, Address, Port. DisplayName and Address match
// when the query's text is empty or equal without regard to case, Status
// when the query's is -1 or equal; Port never takes part.
#pragma once

#include "providers/interfaces/servers/server_records.h"

namespace zv::svtd {

int ServerAdd(const ServerRecord& record);
int ServerEdit(const ServerRecord& match, const ServerRecord& values);
int ServerRemove(const ServerRecord& match);
int ServerGet(ServerRecord& record);
int ServerFindFirst(ServerRecord& record);
int ServerFindNext(ServerRecord& record);

}  // namespace zv::svtd
