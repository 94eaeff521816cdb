// Notices for recipients that could not be reached: a "Message Delivery
// Failure" to the sender, queued as a new item of SF/Inbound (which the
// router then routes like any other), or, where a notice would go to
// nobody or answer a notice, a copy of the item kept in bad mail. Either
// is written whole, message first, before the item lets the recipients go.
#pragma once

#include <string>
#include <vector>

#include "connectors/queue/message_context.h"
#include "connectors/router/remote_handoff.h"

namespace zv::router {

// The mailbox a notice's From names (its envelope sender is the null
// sender): `Bad Mail Notification Sender Address`, else
// MAILER-DAEMON@<Local Domain Name>, else MAILER-DAEMON@<host name>.
std::string NoticeSender();

// True when a notice to sender would reach nobody or answer another
// notice: the null sender, an address that is not one, a postmaster or
// mailer-daemon, or the notice sender itself.
bool NoticeWouldLoop(const std::string& sender);

// The notice to the item's sender for the failed recipients (each named
// by its Internet address), queued under
// the name HandOffName gives for "NOTICE". 1 queued, 0 not written.
int QueueFailureNotice(const MessageContext& item, const std::string& messageFile,
                       const std::vector<RecipientOutcome>& failed);

// A copy of the item holding only entries, as <bad mail>/<name> and
// <bad mail>/Messages/<name>. 1 written, 0 not.
int KeepInBadMail(const MessageContext& item, const std::string& messageFile, const std::vector<std::string>& entries,
                  const std::string& name);

}  // namespace zv::router
