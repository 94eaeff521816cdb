// ZVAOPO.Group and ZVAOPO.GroupMember: the group and group member records.
// After an edit the object describes the group or member under its new
// texts; a group keeps the status it was matched with.
#include <cstddef>

#include "automation/record_class.h"
#include "providers/interfaces/po_records.h"

namespace zv::automation::postoffice {
namespace {

// Describes two record layouts to the shared RecordObject code and creates one new object per
// call. The enumerators number the group's fields in the order of its layout, and the index lists
// of the group description select fields by those numbers, so the enum and the layout have to
// change together. Descriptions and member tables are function-local statics, built on first use
// and then shared by later objects.
enum GroupField : size_t { kRecipientAddress, kGroupPostoffice, kGroupName, kGroupFile, kGroupStatus };

// The last two lists divide the layout: the four texts in one, GroupStatus alone in the other.
// That split is what leaves the status as matched after an edit.
const RecordClassDescription& groupDescription() {
  static const RecordClassDescription description{
      "ZVAOPO.Group",
      "Group",
      "ZVAIPO.DLL",
      "Group",
      {sizeof(GroupRecord),
       {ZV_RECORD_TEXT(GroupRecord, RecipientAddress, "RecipientAddress"),
        ZV_RECORD_TEXT(GroupRecord, Postoffice, "Postoffice"), ZV_RECORD_TEXT(GroupRecord, GroupName, "GroupName"),
        ZV_RECORD_TEXT(GroupRecord, GroupFile, "GroupFile"),
        ZV_RECORD_INTEGER(GroupRecord, GroupStatus, "GroupStatus")}},
      LongText::Cut,
      true,
      {kRecipientAddress, kGroupPostoffice, kGroupName, kGroupFile, kGroupStatus},
      true,
      {kRecipientAddress, kGroupPostoffice, kGroupName, kGroupFile},
      {kGroupStatus},
  };
  return description;
}

// There is no enum for this record: 0, 1 and 2 are Address, Postoffice and Mailbox by position, so
// reordering the layout changes what the list refers to.
const RecordClassDescription& groupMemberDescription() {
  static const RecordClassDescription description{
      "ZVAOPO.GroupMember",
      "GroupMember",
      "ZVAIPO.DLL",
      "GroupMember",
      {sizeof(GroupMemberRecord),
       {ZV_RECORD_TEXT(GroupMemberRecord, Address, "Address"),
        ZV_RECORD_TEXT(GroupMemberRecord, Postoffice, "Postoffice"),
        ZV_RECORD_TEXT(GroupMemberRecord, Mailbox, "Mailbox")}},
      LongText::Cut,
      true,
      {0, 1, 2},
      true,
      {},
  };
  return description;
}

}  // namespace

Dispatch* newGroup() {
  static const MemberTable table = standardMembers(groupDescription());
  return new RecordObject(groupDescription(), table);
}

Dispatch* newGroupMember() {
  static const MemberTable table = standardMembers(groupMemberDescription());
  return new RecordObject(groupMemberDescription(), table);
}

}  // namespace zv::automation::postoffice
