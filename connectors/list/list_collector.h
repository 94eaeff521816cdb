// The collector loop on the service thread (the queue sweeper of
// connectors/queue) and the delivery thread of each claimed item. The
// collector resets the outgoing queue once it holds the cluster role `LS`,
// polls <root>/LS/Outgoing/*.MAI every `Outgoing Poll Interval` seconds,
// claims each Unsent item and starts one thread for it, pausing after each
// start until the thread has taken its item (500 ms at most). While no list
// backend is loaded nothing is claimed: the items wait in the queue.
#pragma once

#include <memory>
#include <string>

#include "connectors/queue/message_context.h"

namespace zv::lsc {

inline constexpr int kMovedToBadMail = 9077;

int ListCollectorLoop();
int ScheduleQueuedMessages();
void ListDeliveryThread(std::unique_ptr<MessageContext> record);

// Outcome of one list recipient: kMovedToBadMail, -1 when an item could not
// be written whole (the outgoing item stays), else 0 or 1.
int ProcessListRecipient(MessageContext& record, const std::string& address);
// A private copy of the item for one of its lists; 0 when it could not be made.
int DuplicateQueueItem(MessageContext& record, const std::string& address);
int DeleteMessageFile(const MessageContext& record);

void RequestCollectorStop();
void ClearCollectorStop();
bool CollectorStopRequested();
// True when no delivery thread runs any more within timeoutMs.
bool WaitForDeliveryThreads(int timeoutMs);

}  // namespace zv::lsc
