// Bad mail: an item the connector cannot or must not handle leaves the
// queue for the bad-mail directory (`Bad Mail Directory`, else
// queues/BadMail of the installation), its command file as <badmail>/<id>
// and its message file as <badmail>/Messages/<id>. Nothing is lost: a move
// that fails leaves the files in the queue and says so.
#pragma once

#include <string>

#include "connectors/queue/message_context.h"

namespace zv::postoffice {

// 1 when both files are in the bad-mail directory (or were gone already), 0
// when a move failed.
int MoveToBadMail(const MessageContext& record);

// The same move for any connector's queue: <outgoing>/<id> and
// <outgoing>/Messages/<id> into badMail; failures are the caller's to report.
int MoveQueueItemToBadMail(const MessageContext& record, const std::string& outgoing, const std::string& badMail);

}  // namespace zv::postoffice
