// Distribution groups: one GROUP table per postoffice (POSTOFFICES\<po>\GROUP),
// with the columns RecipientAddress, GroupFile, GroupName, GroupStatus; the
// key fields are RecipientAddress and GroupName. Each group's members are in
// its own table, POSTOFFICES\<po>\GROUPS\<GroupName> (group_member_table.h).
#pragma once

#include "providers/interfaces/po_records.h"

namespace zv::potd {

int GroupAdd(const GroupRecord& record);
int GroupRemove(const GroupRecord& filter);
int GroupEdit(const GroupRecord& filter, const GroupRecord& values);
int GroupGet(GroupRecord& record);
int GroupFindFirst(GroupRecord& record);
int GroupFindNext(GroupRecord& record);

}  // namespace zv::potd
