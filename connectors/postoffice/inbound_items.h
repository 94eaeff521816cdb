// The items this connector queues in SF\Inbound (notices, bounces,
// redirected copies, auto-responses): made from the record of the message
// that caused them, their message file written whole before any command
// file names it.
#pragma once

#include <memory>
#include <string>

#include "connectors/queue/message_context.h"

namespace zv::poc {

// The date as message headers write it.
std::string Rfc822Date();
// A new item named afresh from record: normal priority, undelivered, no
// server, no retries, due when the record was taken.
std::unique_ptr<MessageContext> NewInboundItem(const MessageContext& record);
// The item's message file in the inbound queue, written whole.
bool WriteInboundMessage(const MessageContext& item, const std::string& text);
// The message file, then the item's inbound command file; 1 queued, -1 when
// a file could not be written.
int QueueInboundItem(const MessageContext& item, const std::string& message);

}  // namespace zv::poc
