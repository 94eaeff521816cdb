// Routing one claimed item of an inbound queue: every recipient is handed
// on (a new item in the SF or LS outgoing queue for local ones, the
// transfer agent or the smart host for remote ones), given up with a
// notice to the sender (or a copy in bad mail), or kept for a later try.
// The item leaves its queue only when no recipient is left to try; one
// with recipients left is written back with only those, Retries one more
// and NextSendTime at the next retry interval, and is claimable again then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connectors/queue/message_context.h"
#include "connectors/router/recipient_routes.h"

namespace zv::router {

// Seconds until the next try after `retries` failed ones.
uint32_t RetryDelaySeconds(int32_t retries);

// What became of one item (for tests and counters).
struct RoutingResult {
  std::vector<std::string> queued;    // local recipients handed to their connector
  std::vector<std::string> sent;      // remote recipients handed on
  std::vector<std::string> deferred;  // entries kept for a later try
  std::vector<std::string> failed;    // given up with a notice or a bad-mail copy
  bool removed = false;               // the item left its queue
  bool lost = false;                  // kept recipients that could not be written back
};

// Routes the claimed item `record` (its connector names the inbound queue);
// heldStatus is the status its claim wrote, which a write-back replaces.
// ownCommandText, for an item that belongs to the calling process alone,
// is what its command file holds: an item that goes whole to one local
// item hands its command file over (MoveToOutgoingItem) instead of having
// a new one written.
RoutingResult RouteItem(MessageContext& record, const AddressLookup& lookup, std::string_view heldStatus = "Routing",
                        const std::string& ownCommandText = {});

// The delivery function of the router's sweeper.
void RouteClaimedItem(std::unique_ptr<MessageContext> record);

}  // namespace zv::router
