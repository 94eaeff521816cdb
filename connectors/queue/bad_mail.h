// Bad mail: an item a connector cannot or must not handle leaves its queue
// for the bad-mail directory (`Bad Mail Directory`, else queues/BadMail of
// the installation), its command file as <badmail>/<id> and its message
// file as <badmail>/Messages/<id>. Nothing is lost: a move that fails
// leaves the files in the queue.
#pragma once

#include <string>
#include <vector>

#include "connectors/queue/message_context.h"

namespace zv::queue {

// Moves <queue>/<MessageID> and <queue>/Messages/<MessageID> into badMail,
// replacing older copies, message file first; a file already gone is no
// failure. 1 when both are there, 0 when a move failed (the caller reports
// it; path::lastError() tells why).
int MoveQueueItemToBadMail(const MessageContext& record, const std::string& queue, const std::string& badMail);

// The message file placed whole at target: a hard link when the file
// system allows one, else a copy; the folder flushed. False on failure,
// with nothing left at target.
bool PlaceMessageFile(const std::string& source, const std::string& target);

// A copy of the item holding only entries, as <badMail>/<name> and
// <badMail>/Messages/<name> (message first); the item itself stays. 1
// written (or there already), 0 not.
int KeepCopyInBadMail(const MessageContext& item, const std::string& messageFile,
                      const std::vector<std::string>& entries, const std::string& name, const std::string& badMail);

}  // namespace zv::queue
