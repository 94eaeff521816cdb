// The postoffice front's exports that do more than forward:
//   PostofficeAdd/Remove   folders of the postoffice after a local success
//   MailboxAdd             wraps RedirectAddress, then the mailbox folders
//   MailboxEdit            wraps the new values' RedirectAddress
//   MailboxRemove          the mailbox folders after a local success
//   MailboxGet, MailboxFindNext, MailboxGetByPosition
//                          fill Size locally (ApplySizeRule)
// The folder and size work runs only when the call was carried out here; a
// call sent to a remote host gets it from the front on that host. The
// redirection address is wrapped before the call goes anywhere.
#pragma once

#include <cstdint>

#include "providers/interfaces/front_frame.h"
#include "providers/interfaces/po_records.h"

namespace zv::pofront {

using zv::front::Front;

int PostofficeAdd(const Front& front, PostofficeRecord* record);
int PostofficeRemove(const Front& front, PostofficeRecord* filter);
int MailboxAdd(const Front& front, MailboxRecord* record);
int MailboxEdit(const Front& front, MailboxRecord* match, MailboxRecord* values);
int MailboxRemove(const Front& front, MailboxRecord* filter);
int MailboxGet(const Front& front, MailboxRecord* record);
int MailboxFindNext(const Front& front, MailboxRecord* record);
int MailboxGetByPosition(const Front& front, MailboxRecord* record, int32_t* position);

// After a local get: Size 0 when nothing was found, or when the caller's
// -2 asked for no sizing of an unlimited mailbox; else the store's
// mailbox-size routine fills it.
void ApplySizeRule(MailboxRecord& record, int32_t sizeAsked, int backendResult);

}  // namespace zv::pofront
