// zvdeliver's way in while content filtering is on: the message becomes an
// item of the SMTP connector's inbound queue (status "Filtering", so no
// sweeper takes it), the content filters run over it in a child process,
// and what they leave is routed as the router routes an item: its local
// recipients to their connectors now, anything the router must retry left
// in that queue for it. A message the filters delete or quarantine is
// reported (the router's activity log and an event), never dropped
// unseen. A header "X-ZVFilter:" from outside is removed first: it would
// switch the system filters off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "connectors/queue/message_context.h"
#include "connectors/router/content_filters.h"

namespace zv::router {

// A header line "X-ZVFilter:" (any case), left out of a message taken in.
bool IsFilterMarkerLine(std::string_view line);

// Reads the message from fd into the filtered queue, filters it and hands
// on what is left. recipients are the checked entries ([SMTP:a@b],
// [SF:po/mbx], [LS:po/list]); source carries the sender and submission.
// True when the message was taken (queued, deleted or quarantined); false,
// with the reason and nothing left queued, when it must be tried again.
bool DeliverThroughFilters(const FilterPlan& plan, int fd, const std::vector<std::string>& recipients,
                           const MessageContext& source, std::string& failure);

// Removes what zvdeliver runs that ended before they answered left in the
// filtered queue: items still in the status "Filtering" whose Owner
// process is gone (one without an Owner after an hour). The transfer agent
// was never told such a message was taken, so it still holds it and
// delivers it again (or returns it to its sender); the item is removed so
// that the message does not arrive twice. Each removal is logged with an
// event. A command file such a run had taken out for its hand-off goes the
// same way, with the item's message; so does a message either had moved to
// an outgoing item that was never queued, and a command file a writer that
// ended left under its staging name. The items and files removed.
int RemoveLeftItems(const std::string& root);

}  // namespace zv::router
