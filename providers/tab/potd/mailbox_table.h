// Mailboxes: one MAILBOX table per postoffice (POSTOFFICES\<po>\MAILBOX), with
// the columns Mailbox, Status, SizeLimit, RedirectStatus, RedirectAddress;
// Mailbox is the key field.
#pragma once

#include <cstdint>

#include "providers/interfaces/po_records.h"

namespace zv::potd {

int MailboxAdd(const MailboxRecord& record);
int MailboxRemove(const MailboxRecord& filter);
int MailboxEdit(const MailboxRecord& filter, const MailboxRecord& values);
int MailboxGet(MailboxRecord& record);
int MailboxGetByPosition(MailboxRecord& record, int32_t position);
int MailboxFindFirst(MailboxRecord& record);
int MailboxFindNext(MailboxRecord& record);
int MailboxSetPosition(int32_t position);
int MailboxGetLength(const MailboxRecord& record);

}  // namespace zv::potd
