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

using zv::queue::PlaceMessageFile;

}  // namespace zv::router
