// The postoffice connector's bad mail: the item leaves <outgoing> for the
// bad-mail directory (connectors/queue/bad_mail.h); a move that fails is
// told in the debug log and leaves the item in the queue.
#pragma once

#include "connectors/queue/message_context.h"

namespace zv::poc {

// 1 when both files are in the bad-mail directory (or were gone already), 0
// when a move failed.
int MoveToBadMail(const MessageContext& record);

}  // namespace zv::poc
