// Handing recipients to a connector of this machine: a new item in
// <root>/<connector>/Outgoing (SF for mailboxes and groups, LS for lists),
// written as every queue writer writes one, the message file whole and
// flushed before the command file is renamed into place.
//
// Its name is derived from the item it comes from, so a hand-off repeated
// after a crash finds the item it made: one whose command file is there
// already is left as it is (its connector may be working on it).
#pragma once

#include <string>
#include <vector>

#include "connectors/queue/bad_mail.h"
#include "connectors/queue/message_context.h"

namespace zv::router {

// The name of the chunk-th item handed from <fromConnector>'s item to
// connector: 32 hexadecimal digits and ".MAI", the same for the same inputs.
std::string HandOffName(const std::string& fromConnector, const std::string& item, const std::string& connector,
                        int chunk);

// The entries joined with ";" in lists that fit a command file's Recipients.
std::vector<std::string> RecipientChunks(const std::vector<std::string>& entries);

// Queues the item: the message linked (or copied) from messageFile, then a
// command file with the recipients, the source's sender, submitter and
// acquisition time, Status Unsent, due now. 1 queued or there already, 0
// when a file could not be written (nothing half-made is left named).
int QueueOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                      const MessageContext& source, const std::string& messageFile, const std::string& recipients);

// The same for an item whose name this process has just made (a new name:
// there is no item of it or of another spelling of it to look for) and
// whose message file is in place and on disk at Messages/<name>: the
// command file is written at its name as given, never over another file,
// and flushed with its folder. 1 queued; 0 not, and no command file of
// this call is left (one whose folder could not be flushed is taken back).
int QueueNewOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                         const MessageContext& source, const std::string& recipients);

// The same hand-off made from the item's own command file, for an item
// that belongs to this process alone (zvdeliver's new one, while it
// filters) and goes whole to one item: its message is renamed to the new
// item's (copied when that cannot be), then the command file is taken out
// of its queue under a name of its own (<commandFile>.<process>.handoff),
// rewritten as the new item and renamed into place, so no file is made for
// it. commandText is what the file holds now. Moved: the item is queued,
// and its command file and message are gone from its queue. Kept: nothing
// was queued, and the item is whole at its name again. Unsure: queued, but
// its folder could not be flushed; the item is back whole as well, for a
// later try (which finds the new one there). Lost: it could not be put back
// (nothing was queued).
enum class MoveOutcome { Moved, Kept, Unsure, Lost };
MoveOutcome MoveToOutgoingItem(const std::string& root, const std::string& connector, const std::string& name,
                               const MessageContext& source, const std::string& messageFile,
                               const std::string& commandFile, const std::string& commandText,
                               const std::string& recipients);
// The suffix of a command file taken out of its queue for a hand-off.
inline constexpr const char* kHandOffSuffix = ".handoff";

using zv::queue::PlaceMessageFile;

}  // namespace zv::router
