// The list backend the connector loads itself, by the provider key
// Connectors\LS\Providers\Configuration (`Current Provider`, then that
// subkey's `Provider DLL`), from the root's `Application Directory`. Its
// exports are bound by name at each call; while no library or export is
// there every call returns 0.
#pragma once

#include <string>

#include "providers/interfaces/lists/list_records.h"

namespace zv::lists {

// Loads the backend (once) and prints what it loaded. 1.
int LoadListProvider();
void FreeListProvider();
bool ListProviderLoaded();
// Both member finds can be bound.
bool MemberFindBound();
// The backend has the export.
bool ListMemberExportBound(const char* exportName);

int LookupListRecord(ListRecord& record);
int ListMemberFindFirst(ListMemberRecord& record);
int ListMemberFindNext(ListMemberRecord& record);
int ListMemberGet(ListMemberRecord& record);
int ListMemberAdd(ListMemberRecord& record);
int ListMemberRemove(ListMemberRecord& record);

}  // namespace zv::lists
