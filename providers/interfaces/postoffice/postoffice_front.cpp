// ZVAIPO, the postoffice front: postoffices, mailboxes, distribution groups
// and group members, forwarded to the backend named under
// Connectors\SF\Providers\Configuration or to the selected remote host.
// Besides forwarding it keeps the postoffice and mailbox folders in step
// with the records, wraps bare redirection addresses and fills a mailbox's
// Size from the message store (postoffice_operations.h). Its mail root and
// configuration directory are read when it is loaded, before the backend.
#include "common/registry_access.h"
#include "providers/interfaces/front_exports.h"
#include "providers/interfaces/po_records.h"
#include "providers/interfaces/postoffice/postoffice_folders.h"
#include "providers/interfaces/postoffice/postoffice_operations.h"

namespace {

constexpr zv::front::FrontDescription kPostofficeFront = {
    "ZVAIPO.DLL",
    ZV_ROOT_KEY "\\Connectors\\SF\\Providers\\Configuration",
    "Zelvane Postoffice Provider",
    true,
};

zv::front::Front postofficeFront{kPostofficeFront};

template <class Call>
int guarded(Call call) noexcept {
  try {
    return call();
  } catch (...) {
    postofficeFront.noteFailure(nullptr, "an error ended the call");
    return 0;
  }
}

}  // namespace

__attribute__((constructor)) static void postofficeFrontAttach() {
  try {
    zv::pofront::LoadFolderRoots();
  } catch (...) {
    // The roots stay empty; the folder work then refuses every path.
  }
  postofficeFront.load();
}
__attribute__((destructor)) static void postofficeFrontDetach() { postofficeFront.unload(); }

// -- exports with work of their own -----------------------------------------

ZV_EXTERN_C int PostofficeAdd(PostofficeRecord* record) {
  return guarded([&] { return zv::pofront::PostofficeAdd(postofficeFront, record); });
}
ZV_EXTERN_C int PostofficeRemove(PostofficeRecord* filter) {
  return guarded([&] { return zv::pofront::PostofficeRemove(postofficeFront, filter); });
}
ZV_EXTERN_C int MailboxAdd(MailboxRecord* record) {
  return guarded([&] { return zv::pofront::MailboxAdd(postofficeFront, record); });
}
ZV_EXTERN_C int MailboxEdit(MailboxRecord* match, MailboxRecord* values) {
  return guarded([&] { return zv::pofront::MailboxEdit(postofficeFront, match, values); });
}
ZV_EXTERN_C int MailboxRemove(MailboxRecord* filter) {
  return guarded([&] { return zv::pofront::MailboxRemove(postofficeFront, filter); });
}
ZV_EXTERN_C int MailboxGet(MailboxRecord* record) {
  return guarded([&] { return zv::pofront::MailboxGet(postofficeFront, record); });
}
ZV_EXTERN_C int MailboxFindNext(MailboxRecord* record) {
  return guarded([&] { return zv::pofront::MailboxFindNext(postofficeFront, record); });
}
ZV_EXTERN_C int MailboxGetByPosition(MailboxRecord* record, int32_t* position) {
  return guarded([&] { return zv::pofront::MailboxGetByPosition(postofficeFront, record, position); });
}

// -- forwarded unchanged ----------------------------------------------------

ZV_FRONT_EDIT_EXPORT(postofficeFront, PostofficeEdit, PostofficeRecord)
ZV_FRONT_RECORD_EXPORT(postofficeFront, PostofficeGet, PostofficeRecord)
ZV_FRONT_RECORD_EXPORT(postofficeFront, PostofficeFindFirst, PostofficeRecord)
ZV_FRONT_RECORD_EXPORT(postofficeFront, PostofficeFindNext, PostofficeRecord)
ZV_FRONT_SET_POSITION_EXPORT(postofficeFront, PostofficeSetPosition)
ZV_FRONT_GET_LENGTH_EXPORT(postofficeFront, PostofficeGetLength, PostofficeRecord)

// The first mailbox of a find comes back with Size as the backend left it.
ZV_FRONT_RECORD_EXPORT(postofficeFront, MailboxFindFirst, MailboxRecord)
ZV_FRONT_SET_POSITION_EXPORT(postofficeFront, MailboxSetPosition)
ZV_FRONT_GET_LENGTH_EXPORT(postofficeFront, MailboxGetLength, MailboxRecord)

ZV_FRONT_RECORD_FAMILY(postofficeFront, Group, GroupRecord)

ZV_FRONT_RECORD_FAMILY(postofficeFront, GroupMember, GroupMemberRecord)
ZV_FRONT_GET_LAST_ERROR_EXPORT(GroupMemberGetLastError)

ZV_FRONT_SET_LOGGING_FUNCTION_EXPORT(postofficeFront)
ZV_FRONT_SET_CURRENT_HOST_EXPORT()
ZV_FRONT_PROVIDER_FAILURES_EXPORT(postofficeFront)
