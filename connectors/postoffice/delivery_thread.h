// One delivery thread works on one claimed item: it walks the item's
// recipients in order, resolves each [SF:postoffice/mailbox] entry to a
// mailbox or a group, hands mailboxes to the mailbox delivery, expands
// groups, and removes the item's files from the queue only after every
// recipient is finished, so a message is never lost. A recipient that
// cannot be finished through no fault of the message (a provider that gives
// no answer, a write that fails, a notice or bad-mail move that cannot be
// made) stays: the item is given back to the queue with only those
// recipients, due again after `Deferred Retry Interval` seconds, and an
// error event names the cause.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "connectors/queue/message_context.h"

namespace zv::poc {

// What one thread carries beside its record.
struct DeliveryState {
  std::set<std::string> visitedGroups;  // upper-cased group addresses expanded so far
  int groupDepth = 0;
};

// Deepest nesting of groups that is followed.
inline constexpr int kMaximumGroupDepth = 16;

void DeliveryThread(std::unique_ptr<MessageContext> record);
// 1 or 0 finished; -1 the recipient stays for a later try (kept_reason.h).
int DeliverToRecipient(DeliveryState& state, MessageContext& record, const std::string& recipient);
int ExpandGroup(DeliveryState& state, MessageContext& record, const std::string& recipient);
// The text between the first "[" and the following ":"; 0 when either is missing.
int GetAddressConnector(const std::string& address, std::string& connector);
// Removes <outgoing>/Messages/<MessageID>; 1 also when it is gone already.
int DeleteQueuedMessageFile(const MessageContext& record);

// Splits [SF:po/mbx] into its parts: 0 not a local address (skipped), 1 parsed,
// -1 corrupted.
int ParseLocalRecipient(const std::string& recipient, std::string& postoffice, std::string& mailbox);

}  // namespace zv::poc
