// Spooling a retrieved message into <Connector Root Directory>/POP/Inbound:
// the command file <id> (first with Status "Spooling") and the message file
// Messages/<id>. The message is written to a temporary file beside its
// final name while it downloads; once it is complete it is synced and
// renamed, and the final command file (Status "UnDelivered") replaces the
// first one whole. Only then does the item belong to the queue's reader.
#pragma once

#include <string>
#include <string_view>

namespace zv::popc {

struct RetrievalContext;

// <root>/POP/Inbound and its Messages folder ("" when the root is unset).
std::string InboundQueueDirectory();

// Makes the item name and opens the message file; writes the Received line
// when the setting asks for it. False when the file cannot be created.
bool OpenSpoolFile(RetrievalContext& context);
// Recipients, TimeAcquired, MessageID, Status=Spooling.
void WriteSpoolingCommandFile(RetrievalContext& context);
// One message line and its CR LF; false on a write error.
bool WriteSpoolLine(RetrievalContext& context, std::string_view line);
// Unchanged bytes (the piece of a line longer than the line buffer).
bool WriteSpoolBytes(RetrievalContext& context, std::string_view bytes);
// Closes, syncs and renames the message file, then writes the final command
// file (Recipients, Sender, MessageID, TimeAcquired, Status=UnDelivered).
// False when any step failed: the item is then not complete and must be
// discarded.
bool FinishSpoolFile(RetrievalContext& context);
// Closes the message file and removes the command file and the message file.
void DiscardSpoolFiles(RetrievalContext& context);

// At start: removes every item whose command file still says "Spooling",
// and message files being written that have no command file.
void RemoveUnfinishedSpoolItems();

}  // namespace zv::popc
