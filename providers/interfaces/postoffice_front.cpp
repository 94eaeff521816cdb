// ZVAIPO, the postoffice front: postoffices, mailboxes, distribution groups
// and group members, forwarded to the backend named under
// Connectors\SF\Providers\Configuration or to the selected remote host.
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/po_records.h"

namespace {

constexpr zv::front::FrontDescription kPostofficeFront = {
    "ZVAIPO.DLL",
    ZV_ROOT_KEY "\\Connectors\\SF\\Providers\\Configuration",
    "Zelvane Postoffice Provider",
    true,
};

zv::front::Front postofficeFront{kPostofficeFront};

}  // namespace

ZV_FRONT_LIFETIME(postofficeFront)

ZV_FRONT_RECORD_FAMILY(postofficeFront, Postoffice, PostofficeRecord)
ZV_FRONT_SET_POSITION_EXPORT(postofficeFront, PostofficeSetPosition)
ZV_FRONT_GET_LENGTH_EXPORT(postofficeFront, PostofficeGetLength, PostofficeRecord)

ZV_FRONT_RECORD_FAMILY(postofficeFront, Mailbox, MailboxRecord)
ZV_FRONT_SET_POSITION_EXPORT(postofficeFront, MailboxSetPosition)
ZV_FRONT_GET_LENGTH_EXPORT(postofficeFront, MailboxGetLength, MailboxRecord)
ZV_FRONT_GET_BY_POSITION_EXPORT(postofficeFront, MailboxGetByPosition, MailboxRecord)

ZV_FRONT_RECORD_FAMILY(postofficeFront, Group, GroupRecord)

ZV_FRONT_RECORD_FAMILY(postofficeFront, GroupMember, GroupMemberRecord)
ZV_FRONT_GET_LAST_ERROR_EXPORT(GroupMemberGetLastError)

ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(postofficeFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
