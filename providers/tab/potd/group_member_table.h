// Group members: one table per group, POSTOFFICES\<po>\GROUPS\<group>, named
// by a GroupMemberRecord's Postoffice and Mailbox (the group's name); each
// line is one member's Address, the key field.
#pragma once

#include "providers/interfaces/po_records.h"

namespace zv::potd {

int GroupMemberAdd(const GroupMemberRecord& record);
int GroupMemberRemove(const GroupMemberRecord& filter);
int GroupMemberEdit(const GroupMemberRecord& filter, const GroupMemberRecord& values);
int GroupMemberGet(GroupMemberRecord& record);
int GroupMemberFindFirst(GroupMemberRecord& record);
int GroupMemberFindNext(GroupMemberRecord& record);

}  // namespace zv::potd
