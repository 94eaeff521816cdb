// The short plain-text answers the connector queues to the sender of an
// item (subscription, confirmation request, removal, not a member, posting
// error, help, list disabled) and the subscription commands behind them.
// A notice is written as every inbound item: message first, then its
// command file whole.
#pragma once

#include <string>

#include "connectors/queue/message_context.h"
#include "providers/interfaces/lists/list_records.h"

namespace zv::lsc {

// 1 queued (or not asked for by its setting); -1 when the item could not be
// written whole.
int SendSubscriptionNotice(const MessageContext& record, const ListRecord& list);
int SendConfirmationRequest(const MessageContext& record, const ListRecord& list);
int SendRemovalNotice(const MessageContext& record, const ListRecord& list);
int SendNotMemberNotice(const MessageContext& record, const ListRecord& list);
int SendPostingDeniedNotice(const MessageContext& record, const ListRecord& list);
int SendHelpNotice(const MessageContext& record, const ListRecord& list);
int SendListDisabledNotice(const MessageContext& record, const ListRecord& list);

// The member operations on the item's sender: the backend's result (0
// without a backend, and then no notice). *queued is false when a notice
// could not be written whole.
int SubscribeSender(const MessageContext& record, const ListRecord& list, bool* queued);
int UnsubscribeSender(const MessageContext& record, const ListRecord& list, bool* queued);

// The reference code of a sender: base64 of its upper-cased plain address,
// or, while `Confirmation Code Key` is set, base64 of the HMAC-SHA256 of
// that text under the key.
std::string MakeReferenceCode(const std::string& sender);

}  // namespace zv::lsc
