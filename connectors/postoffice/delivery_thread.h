// One delivery thread works on one claimed item: it walks the item's
// recipients in order, resolves each [SF:postoffice/mailbox] entry to a
// mailbox or a group, hands mailboxes to the mailbox delivery, expands
// groups, and removes the item's files from the queue only after every
// recipient is finished, so a message is never lost: a thread that ends on
// a configuration-store error, or a bad-mail move that failed, leaves the
// item in the queue for the next start.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "connectors/queue/message_context.h"

namespace zv::postoffice {

// What one thread carries beside its record.
struct DeliveryState {
  std::set<std::string> visitedGroups;  // upper-cased group addresses expanded so far
  int groupDepth = 0;
  bool keepQueueFiles = false;  // something could not be made safe: the files stay
};

// Deepest nesting of groups that is followed.
inline constexpr int kMaximumGroupDepth = 16;

void DeliveryThread(std::unique_ptr<MessageContext> record);
// -1 on a configuration-store error, else 0 or 1.
int DeliverToRecipient(DeliveryState& state, MessageContext& record, const std::string& recipient);
int ExpandGroup(DeliveryState& state, MessageContext& record, const std::string& recipient);
// The text between the first "[" and the following ":"; 0 when either is missing.
int GetAddressConnector(const std::string& address, std::string& connector);
// Removes <outgoing>/Messages/<MessageID>; 1 also when it is gone already.
int DeleteQueuedMessageFile(const MessageContext& record);

// Splits [SF:po/mbx] into its parts: 0 not a local address (skipped), 1 parsed,
// -1 corrupted.
int ParseLocalRecipient(const std::string& recipient, std::string& postoffice, std::string& mailbox);

}  // namespace zv::postoffice
