// What a connector does with an item its own failure kept from being
// delivered (a provider not loaded, a table or folder that cannot be read,
// a write that failed, a notice that could not be queued): the item stays
// in its queue for a later try, never deleted, bounced, counted as done or
// sent to bad mail, and an error event names the cause.
#pragma once

#include <cstdint>
#include <string>

#include "connectors/queue/message_context.h"

namespace zv::queue {

// Writes the error event "<item> stays in the queue ...: <cause>" under
// source. A cause already reported by this process within the last
// quarter hour is not reported again, so a store that stays down writes a
// line per cause and quarter hour, not one per item and try.
void ReportKeptItem(const char* source, const std::string& item, const std::string& cause);
// The same throttle for an error event of another wording (its text is the key).
void ReportConnectorFailure(const char* source, const std::string& text);

// Gives a claimed item of <queueDirectory> back for a later try: its
// Recipients become those still to do (when not empty), Retries grows by
// one, NextSendTime is now + delaySeconds and Status waitingStatus, while
// the file still has claimedStatus. 1 rewritten.
int ReleaseForRetry(const std::string& queueDirectory, const MessageContext& record, const std::string& recipients,
                    uint32_t delaySeconds, const std::string& waitingStatus, const std::string& claimedStatus);

// ReleaseForRetry, and when the command file cannot be rewritten now (the
// disk that is full holds the queue too) the release is kept in this
// process and tried again by RetryKeptReleases, so that the item does not
// wait for the next start.
void ReleaseOrKeepForRetry(const std::string& queueDirectory, const MessageContext& record,
                           const std::string& recipients, uint32_t delaySeconds, const std::string& waitingStatus,
                           const std::string& claimedStatus);
// For a queue whose claim does not wait for NextSendTime: the item stays
// claimed on disk and is given back (as ReleaseForRetry) by the first
// RetryKeptReleases after delaySeconds. A process that ends first leaves it
// to the start-up reset of the next one.
void ReleaseLater(const std::string& queueDirectory, const MessageContext& record, const std::string& recipients,
                  uint32_t delaySeconds, const std::string& waitingStatus, const std::string& claimedStatus);
// Gives back the kept releases that are due; those that still fail stay.
// The number left.
size_t RetryKeptReleases();

}  // namespace zv::queue
