// The list backend the connector loads itself, by the provider key
// Connectors\LS\Providers\Configuration (`Current Provider`, then that
// subkey's `Provider DLL`), from the root's `Application Directory`. Its
// exports are bound by name at each call. A call that gets no answer (no
// library or export, a table the backend could not read) returns -1, with
// why in LastListProviderFailure(): never read as "not found".
#pragma once

#include <string>

#include "providers/interfaces/lists/list_records.h"

namespace zv::lsc {

// Loads the backend (once) and prints what it loaded. 1; 0 when it cannot
// be loaded, with why in failure.
int LoadListProvider(std::string* failure = nullptr);
// Why this thread's last call that returned -1 got no answer.
std::string LastListProviderFailure();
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

}  // namespace zv::lsc
