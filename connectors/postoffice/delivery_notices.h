// Notices about mail a local recipient could not take: the quota notice
// written straight into the mailbox owner's Inbox, and the quota bounce and
// the delivery failure notice (NDR) queued in <root>/SF/Inbound for the
// transfer agent. Every notice goes out from the null sender and carries
// "Precedence: bulk", so none of them is answered or bounced in turn.
#pragma once

#include <string>

#include "connectors/queue/message_context.h"
#include "providers/interfaces/po_records.h"

namespace zv::poc {

// 1 written into the Inbox, else 0.
int SendQuotaNotice(const MessageContext& record, const MailboxRecord& mailbox);
// 1 queued (or nothing to do), -1 the item could not be queued.
int SendQuotaBounce(const MessageContext& record, const MailboxRecord& mailbox, const std::string& refused);
// 1 done (queued, not wanted, or, for a null sender or a notice that would
// go back to its own sender, a copy of the item with only the failed
// recipient kept in bad mail); -1 when the
// notice could not be made or queued (no SMTP provider, no answer from it,
// a write that failed): the item stays queued (kept_reason.h says why).
int SendDeliveryFailure(MessageContext& record, const std::string& failed, const std::string& error);
// <root>/SF/Inbound/<MessageID> in the LF form. 1 written, 0 not.
int WriteNoticeCommandFile(const MessageContext& record);

// The text between the first ":" and the first "]"; out stays as it was when
// either is missing.
void ExtractAddress(const std::string& text, std::string& out);
// Domain and address of a sender for its notice; 1, or 0 when the address
// had to be replaced by the local postmaster.
int ResolveSMTPAddress(const std::string& address, std::string& domain, std::string& resolved);
// The first "Subject: " header line of the queued message with its line end.
int GetMessageSubjectLine(const MessageContext& record, std::string& out);

}  // namespace zv::poc
